// ravo-skin: draws the machine's face, its key pictures and the host-key overlay, and writes
// them as 24-bit BMPs ("face.bmp", "keys.bmp", "overlay.bmp") into the folder it is given.
// Everything is drawn here from code; label text is set in DejaVu Sans. The output depends on
// nothing but the code and the fonts, so a rebuild gives the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "frontend/Face.h"
#include "frontend/LcdPicture.h"

namespace ravo {
namespace {

// ---------------------------------------------------------------------------------------------
// Colours

const QColor Desk(0x14, 0x15, 0x17);        // round the case's corners
const QColor CaseTop(0x4A, 0x50, 0x59);     // the case, lit from above
const QColor CaseBottom(0x37, 0x3C, 0x44);  //
const QColor CaseEdge(0x6C, 0x74, 0x80);    // its highlight
const QColor Bezel(0x1B, 0x1D, 0x21);       // around the display
const QColor BezelEdge(0x0C, 0x0D, 0x0F);   //
const QColor Panel(0x2C, 0x30, 0x37);       // behind the keys
const QColor PanelEdge(0x22, 0x25, 0x2A);   //
const QColor PrintLight(0xC8, 0xCE, 0xD6);  // printing on the case
const QColor PrintDim(0x8A, 0x92, 0x9E);    //
const QColor StripText(0xE3, 0xB2, 0x5A);   // the machine's second legends
const QColor OverlayBand(0x1C, 0x3A, 0x5E); // the host-key overlay
const QColor OverlayText(0xFF, 0xE6, 0x8C); //
const QColor CapText(0xF2, 0xF4, 0xF6);     // key labels
const QColor CapTextDark(0x22, 0x1C, 0x10); //
const QColor Lime(0, 255, 0);               // transparent in key pictures

// Key frames: a dark outline and a two-pixel bevel, light above and left when raised, dark
// there when pressed.
const QColor KeyOutline(0x0F, 0x10, 0x13);
const QColor RaisedLight[2] = {QColor(0xA4, 0xAC, 0xB7), QColor(0x84, 0x8C, 0x98)};
const QColor RaisedShade[2] = {QColor(0x23, 0x26, 0x2B), QColor(0x33, 0x37, 0x3E)};
const QColor PressedShade[2] = {QColor(0x16, 0x18, 0x1B), QColor(0x20, 0x23, 0x27)};
const QColor PressedLight[2] = {QColor(0x5E, 0x65, 0x70), QColor(0x4E, 0x54, 0x5E)};

// ---------------------------------------------------------------------------------------------
// The keys' own labels, colours and second legends

struct KeyLook {
    const char* label;  // on the key (UTF-8)
    QColor top;         // the key's top
    const char* legend; // the machine's second legend, in the strip above (UTF-8)
};

const QColor Letter(0x4A, 0x51, 0x5B);
const QColor Digit(0x67, 0x6F, 0x7B);
const QColor Function(0x3A, 0x68, 0x6E);
const QColor Edit(0x5A, 0x66, 0x7E);
const QColor Close(0xA8, 0x3A, 0x32);
const QColor Reset(0xC8, 0x8A, 0x2A);

// Keys 17 to 48 carry the Cyrillic alphabet (without Ё), each on the key of the Latin letter or
// sign that stands for it in KOI-7; that sign is the key's second legend.
const KeyLook Looks[FaceKeys + 1] = {
    {"", Letter, ""},   {"×", Close, "ВЫКЛ"},  {"↺", Reset, "СБРОС"}, {"1", Digit, "!"},
    {"2", Digit, "\""}, {"3", Digit, "#"},     {"4", Digit, "¤"},     {"5", Digit, "%"},
    {":", Digit, "*"},  {";", Digit, "+"},     {"6", Digit, "&"},     {"7", Digit, "'"},
    {"8", Digit, "("},  {"9", Digit, ")"},     {"0", Digit, ""},      {"/", Digit, "?"},
    {"-", Digit, "="},  {"А", Letter, "A"},    {"Б", Letter, "B"},    {"В", Letter, "W"},
    {"Г", Letter, "G"}, {"Д", Letter, "D"},    {"Е", Letter, "E"},    {"Ж", Letter, "V"},
    {"З", Letter, "Z"}, {"И", Letter, "I"},    {"Й", Letter, "J"},    {"К", Letter, "K"},
    {"Л", Letter, "L"}, {"М", Letter, "M"},    {"Н", Letter, "N"},    {"О", Letter, "O"},
    {"П", Letter, "P"}, {"Р", Letter, "R"},    {"С", Letter, "S"},    {"Т", Letter, "T"},
    {"У", Letter, "U"}, {"Ф", Letter, "F"},    {"Х", Letter, "H"},    {"Ц", Letter, "C"},
    {"Ч", Letter, "^"}, {"Ш", Letter, "["},    {"Щ", Letter, "]"},    {"Ь", Letter, "X"},
    {"Ы", Letter, "Y"}, {"Ъ", Letter, "_"},    {"Э", Letter, "\\"},   {"Ю", Letter, "@"},
    {"Я", Letter, "Q"}, {"Ф1", Function, ""},  {"↑", Letter, ""},     {"←", Letter, ""},
    {",", Letter, "<"}, {".", Letter, ">"},    {"→", Letter, ""},     {"ЗБ", Edit, ""},
    {"ВК", Edit, ""},   {"Ф2", Function, ""},  {"↓", Letter, ""},     {"ЛАТ", Function, ""},
    {"", Letter, ""},   {"РУС", Function, ""}, {"Ф3", Function, ""},  {"Ф4", Function, ""},
};

// The overlay names the host key that selects each machine key: the typed character of the
// host keyboard's map, or the key of its virtual-key table.
const struct {
    int code;
    const char* name;
} VirtualKeyNames[] = {
    {VkBack, "Bksp"}, {VkReturn, "Enter"}, {VkSpace, "Space"}, {VkPrior, "PgUp"}, {VkNext, "PgDn"},
    {VkLeft, "←"},    {VkUp, "↑"},         {VkRight, "→"},     {VkDown, "↓"},     {VkF6, "F6"},
    {VkF7, "F7"},     {VkF8, "F8"},        {VkF9, "F9"},
};

QString HostKeyName(int key) {
    if (key == CloseKey) return QStringLiteral("quit");
    if (key == ResetKey) return QStringLiteral("reset");
    for (const VirtualKey& v : VirtualKeyTable) {
        if (v.action != HostKeyAction::MachineKey || v.key != key) continue;
        for (const auto& n : VirtualKeyNames)
            if (n.code == v.code) return QString::fromUtf8(n.name);
    }
    for (int i = 0; KeyCharMap[i]; ++i)
        if (i + FirstCharKey == key && KeyCharMap[i] != 'a') return QString(QChar(KeyCharMap[i]));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Text

QFont LabelFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// The pixels a text covers when drawn with its baseline at (0, 0).
QRect InkBox(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const QRect guess = metrics.boundingRect(text).adjusted(-2, -2, 2, 2);
    QImage image(guess.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(-guess.topLeft(), text);
    }
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(guess.topLeft());
}

// A set of labels shares one size: the largest at which every one of them fits the box. The
// texts are centred on the box by the capital "Н", so their baselines line up.
class LabelSet {
  public:
    LabelSet(const QStringList& texts, QSize box, int largest, bool bold) {
        for (size_ = largest; size_ > 5; --size_) {
            font_ = LabelFont(size_, bold);
            if (FitsAll(texts, box)) return;
        }
        font_ = LabelFont(size_, bold);
    }

    void Draw(QPainter& p, const QString& text, QRect box, const QColor& colour) const {
        const QRect ink = InkBox(text, font_);
        if (ink.isEmpty()) return;
        int x = box.left() + (box.width() - ink.width()) / 2 - ink.left();
        int y = box.top() + (box.height() - Reference().height()) / 2 - Reference().top();
        // A descender or an accent that would leave the box moves the text instead.
        y = std::min(y, box.bottom() - ink.bottom());
        y = std::max(y, box.top() - ink.top());
        p.setFont(font_);
        p.setPen(colour);
        p.drawText(x, y, text);
    }

  private:
    QRect Reference() const { return InkBox(QStringLiteral("Н"), font_); }

    bool FitsAll(const QStringList& texts, QSize box) const {
        for (const QString& text : texts) {
            const QFontMetrics metrics(font_);
            for (char32_t c : text.toUcs4())
                if (!metrics.inFontUcs4(c)) {
                    std::fprintf(stderr, "ravo-skin: DejaVu Sans has no U+%04X\n",
                                 static_cast<unsigned>(c));
                    std::exit(1);
                }
            const QRect ink = InkBox(text, font_);
            if (ink.width() > box.width() || ink.height() > box.height()) return false;
        }
        return true;
    }

    int size_ = 0;
    QFont font_;
};

// ---------------------------------------------------------------------------------------------
// Keys

// A key's frame into image at (x, y): outline and bevel, drawn pixel by pixel without smoothing
// so that no colour falls near lime. The corners stay open and the inside is not touched: on the
// face the key's top shows there, in the key pictures lime.
void DrawKeyFrame(QImage& image, int x, int y, int w, int h, bool pressed) {
    const auto set = [&](int px, int py, const QColor& c) {
        image.setPixel(x + px, y + py, c.rgb());
    };
    const QColor* upper = pressed ? PressedShade : RaisedLight;
    const QColor* lower = pressed ? PressedLight : RaisedShade;
    for (int px = 1; px < w - 1; ++px) {
        set(px, 0, KeyOutline);
        set(px, h - 1, KeyOutline);
    }
    for (int py = 1; py < h - 1; ++py) {
        set(0, py, KeyOutline);
        set(w - 1, py, KeyOutline);
    }
    // Ring i (1 and 2) of the bevel: its top and left in the upper colour, its bottom and right
    // in the lower one, which wins the two corners where they meet.
    for (int i = 1; i <= 2; ++i) {
        for (int px = i; px < w - i; ++px) set(px, i, upper[i - 1]);
        for (int py = i; py < h - i; ++py) set(i, py, upper[i - 1]);
        for (int px = i; px < w - i; ++px) set(px, h - 1 - i, lower[i - 1]);
        for (int py = i; py < h - i; ++py) set(w - 1 - i, py, lower[i - 1]);
    }
}

// The label's box inside a key: it starts where the pressed key moves its label from and keeps
// clear of the last column and row inside the frame, so that pressing and letting go of the key
// gives the face back exactly.
QRect LabelBox(const KeyBlock& b, int x, int y) {
    return {x + 4, y + 4, b.width - 9, b.height - 9};
}

QImage DrawKeys() {
    QImage keys(KeysWidth, KeysHeight, QImage::Format_RGB32);
    keys.fill(Lime);
    for (const KeyBlock& b : KeyBlocks) {
        DrawKeyFrame(keys, b.sourceX, b.sourceY, b.width, b.height, true);
        DrawKeyFrame(keys, b.sourceX + b.width, b.sourceY, b.width, b.height, false);
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Label strips

// The part of a label strip above a key: the key's width and a little of the gaps beside it.
QRect StripSlot(int key, int stripY) {
    const KeyPlace place = PlaceOfKey(key);
    const KeyBlock& b = KeyBlocks[place.block];
    const int spare = std::min(4, (b.pitchX - b.width) / 2);
    return {place.x - spare, stripY, b.width + 2 * spare, LabelStripHeight};
}

// The strip above a key: the last one that starts above its top.
int StripAbove(int key) {
    const KeyPlace place = PlaceOfKey(key);
    int strip = 0;
    for (int i = 0; i < LabelStrips; ++i)
        if (LabelStripY[i] < place.y) strip = i;
    return strip;
}

// One text above each key: on the face into its label strips, on the overlay into the bands that
// stand for them, stacked from the top.
void DrawStrips(QImage& image, bool overlay, const QString (&texts)[FaceKeys + 1],
                const QColor& colour) {
    QStringList all;
    for (int key = 1; key <= FaceKeys; ++key) all << texts[key];
    const LabelSet set(all, StripSlot(3, 0).size(), 11, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int key = 1; key <= FaceKeys; ++key) {
        if (texts[key].isEmpty()) continue;
        const int strip = StripAbove(key);
        QRect slot = StripSlot(key, overlay ? LabelStripHeight * strip : LabelStripY[strip]);
        if (overlay) slot.translate(-LabelStripX, 0);
        set.Draw(p, texts[key], slot, colour);
    }
}

QImage DrawOverlay() {
    QImage overlay(OverlayWidth, OverlayHeight, QImage::Format_RGB32);
    overlay.fill(OverlayBand);
    QString names[FaceKeys + 1];
    for (int key = 1; key <= FaceKeys; ++key) names[key] = HostKeyName(key);
    // Band i is the picture of strip i.
    DrawStrips(overlay, true, names, OverlayText);
    return overlay;
}

// ---------------------------------------------------------------------------------------------
// The face

void DrawCase(QPainter& p) {
    p.fillRect(0, 0, FaceWidth, FaceHeight, Desk);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shell(0, 0, 0, FaceHeight);
    shell.setColorAt(0, CaseTop);
    shell.setColorAt(1, CaseBottom);
    const QRectF body(1.5, 1.5, FaceWidth - 3, FaceHeight - 3);
    p.setPen(QPen(CaseEdge, 1));
    p.setBrush(shell);
    p.drawRoundedRect(body, 22, 22);

    // The display's bezel, with a step down to the glass.
    p.setPen(QPen(BezelEdge, 2));
    p.setBrush(Bezel);
    p.drawRoundedRect(QRectF(38, 20, 408, 272), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(BezelEdge);
    p.drawRoundedRect(QRectF(LcdLeft - 5, LcdTop - 5, LcdWidth + 10, LcdHeight + 10), 3, 3);
    p.fillRect(LcdLeft, LcdTop, LcdWidth, LcdHeight, QColor(0xB8, 0xC2, 0xB0));

    // The keyboard's well.
    p.setPen(QPen(PanelEdge, 2));
    p.setBrush(Panel);
    p.drawRoundedRect(QRectF(LabelStripX - 8, 14, LabelStripWidth + 16, 284), 9, 9);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void DrawPrinting(QPainter& p) {
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont brand = LabelFont(15, true);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(brand);
    p.setPen(PrintLight);
    const QString name = QStringLiteral("RAVO");
    p.drawText(LcdLeft, 44, name);

    // Three coloured bars after the name, the colours of the special keys.
    const int barsX = LcdLeft + QFontMetrics(brand).horizontalAdvance(name) + 6;
    const QColor bars[3] = {Close, Reset, Function};
    for (int i = 0; i < 3; ++i) p.fillRect(barsX + 14 * i, 36, 10, 4, bars[i]);

    QFont small = LabelFont(9, false);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(small);
    p.setPen(PrintDim);
    const QRect top(LcdLeft, 30, LcdWidth, 16);
    p.drawText(top, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("ЖКИ 120 × 64"));
    const QRect bottom(LcdLeft, LcdTop + LcdHeight + 10, LcdWidth, 16);
    p.drawText(bottom, Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("ПЕРСОНАЛЬНАЯ ЭВМ  ·  PDP-11"));
}

QImage DrawFace() {
    QImage face(FaceWidth, FaceHeight, QImage::Format_RGB32);
    {
        QPainter p(&face);
        DrawCase(p);
        DrawPrinting(p);
    }

    // Labels of one length share one size, so that longer ones come out smaller but a row of
    // letters stays even.
    static constexpr int Lengths = 3;
    const auto group = [](int key) {
        return std::min<int>(QString::fromUtf8(Looks[key].label).size(), Lengths) - 1;
    };
    QStringList labels[Lengths];
    for (int key = 1; key <= FaceKeys; ++key)
        if (group(key) >= 0) labels[group(key)] << QString::fromUtf8(Looks[key].label);
    const QSize box = LabelBox(KeyBlocks[2], 0, 0).size();
    const LabelSet sets[Lengths] = {
        {labels[0], box, 11, true}, {labels[1], box, 11, true}, {labels[2], box, 11, true}};
    for (int key = 1; key <= FaceKeys; ++key) {
        const KeyPlace place = PlaceOfKey(key);
        const KeyBlock& b = KeyBlocks[place.block];
        const KeyLook& look = Looks[key];
        {
            QPainter p(&face);
            p.fillRect(place.x + 1, place.y + 1, b.width - 2, b.height - 2, look.top);
        }
        DrawKeyFrame(face, place.x, place.y, b.width, b.height, false);
        QPainter p(&face);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = look.top == Reset ? CapTextDark : CapText;
        if (group(key) < 0) continue;
        sets[group(key)].Draw(p, QString::fromUtf8(look.label), LabelBox(b, place.x, place.y), ink);
    }

    QString legends[FaceKeys + 1];
    for (int key = 1; key <= FaceKeys; ++key) legends[key] = QString::fromUtf8(Looks[key].legend);
    DrawStrips(face, false, legends, StripText);
    return face;
}

// ---------------------------------------------------------------------------------------------
// The program's icon: the machine in small, its display on the left and a block of keys on the
// right, in the face's colours. Drawn on a 256-unit square and scaled, so every size is the
// same drawing.

// "RV" in the firmware's 5 x 7 manner, one string per row.
const char* const IconLetters[7] = {
    "####..#...#", "#...#.#...#", "#...#.#...#", "####..#...#",
    "#.#....#.#.", "#..#...#.#.", "#...#...#..",
};

QImage DrawIcon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient shell(0, 40, 0, 216);
    shell.setColorAt(0, CaseTop);
    shell.setColorAt(1, CaseBottom);
    p.setPen(QPen(CaseEdge, 3));
    p.setBrush(shell);
    p.drawRoundedRect(QRectF(8, 40, 240, 176), 24, 24);

    p.setPen(Qt::NoPen);
    p.setBrush(Bezel);
    p.drawRoundedRect(QRectF(20, 54, 122, 148), 12, 12);
    const QRectF glass(30, 72, 102, 84);
    p.fillRect(glass, QColor(0xB8, 0xC2, 0xB0));
    p.fillRect(glass.adjusted(4, 4, -4, 14 - glass.height()), QColor(0x1A, 0x1C, 0x1A));
    const double dot = 8, left = glass.left() + (glass.width() - 11 * dot) / 2, top = 98;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 11; ++col)
            if (IconLetters[row][col] == '#')
                p.fillRect(QRectF(left + col * dot, top + row * dot, dot - 1, dot - 1),
                           QColor(0x1A, 0x1C, 0x1A));

    p.setBrush(Panel);
    p.drawRoundedRect(QRectF(150, 54, 86, 148), 9, 9);
    const QColor rows[5][3] = {{Close, Reset, Digit},
                               {Digit, Digit, Digit},
                               {Letter, Letter, Letter},
                               {Letter, Letter, Letter},
                               {Function, Edit, Function}};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF key(157 + 26.5 * col, 61 + 27.5 * row, 20, 20);
            p.setBrush(KeyOutline);
            p.drawRoundedRect(key, 4, 4);
            p.setBrush(RaisedLight[1]);
            p.drawRoundedRect(key.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
            p.setBrush(rows[row][col]);
            p.drawRoundedRect(key.adjusted(3, 3, -2, -2), 2.5, 2.5);
        }
    return icon;
}

// ---------------------------------------------------------------------------------------------
// 24-bit BMP

void PutLe(std::vector<unsigned char>& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool WriteBmp(const QImage& image, const QString& path) {
    const int w = image.width(), h = image.height();
    const int rowBytes = (3 * w + 3) & ~3;
    const unsigned dataBytes = static_cast<unsigned>(rowBytes * h);
    std::vector<unsigned char> out;
    out.reserve(54 + dataBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + dataBytes, 4);
    PutLe(out, 0, 4);  // reserved
    PutLe(out, 54, 4); // where the pixels start
    PutLe(out, 40, 4); // BITMAPINFOHEADER
    PutLe(out, static_cast<unsigned>(w), 4);
    PutLe(out, static_cast<unsigned>(h), 4); // rows bottom-up
    PutLe(out, 1, 2);                        // planes
    PutLe(out, 24, 2);                       // bits per pixel
    PutLe(out, 0, 4);                        // no compression
    PutLe(out, dataBytes, 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            out.push_back(static_cast<unsigned char>(qBlue(c)));
            out.push_back(static_cast<unsigned char>(qGreen(c)));
            out.push_back(static_cast<unsigned char>(qRed(c)));
        }
        for (int pad = 3 * w; pad < rowBytes; ++pad) out.push_back(0);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) ==
               static_cast<qint64>(out.size()) &&
           file.flush();
}

} // namespace
} // namespace ravo

// The icon at each size as ravo-SIZE.png in folder; false when one cannot be written.
static bool WriteIcons(const QString& folder, std::initializer_list<int> sizes) {
    for (const int size : sizes) {
        const QString path = folder + QStringLiteral("/ravo-%1.png").arg(size);
        if (!ravo::DrawIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "ravo-skin: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv) {
    // Drawing needs fonts but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static constexpr char Usage[] =
        "usage: ravo-skin FOLDER\n"
        "       ravo-skin --icons FOLDER\n"
        "       ravo-skin --png FOLDER\n"
        "Draws face.bmp, keys.bmp and overlay.bmp into FOLDER; with --icons the program's\n"
        "icon instead, as ravo-48.png and ravo-256.png; with --png the skin for the web page,\n"
        "as face.png, keys.png (lime made transparent) and overlay.png, and the icon as\n"
        "ravo-192.png and ravo-512.png.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
    const bool png = argc == 3 && std::strcmp(argv[1], "--png") == 0;
    if ((argc != 2 && !icons && !png) || argv[argc - 1][0] == '-') {
        std::fputs(Usage, stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[argc - 1]);
    if (icons) return WriteIcons(folder, {48, 256}) ? 0 : 1;
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) {
        std::fprintf(stderr, "ravo-skin: the font DejaVu Sans is not installed\n");
        return 1;
    }
    const struct {
        const char* name;
        QImage image;
    } files[] = {
        {ravo::FaceFileName, ravo::DrawFace()},
        {ravo::KeysFileName, ravo::DrawKeys()},
        {ravo::OverlayFileName, ravo::DrawOverlay()},
    };
    for (const auto& f : files) {
        QString path = folder + QLatin1Char('/') + QLatin1String(f.name);
        bool written;
        if (png) {
            // The page draws key pictures over the face as they are: lime becomes see-through.
            path.replace(QStringLiteral(".bmp"), QStringLiteral(".png"));
            QImage image = f.image.convertToFormat(QImage::Format_ARGB32);
            const QRgb lime =
                qRgb(ravo::TransparentRed, ravo::TransparentGreen, ravo::TransparentBlue);
            for (int y = 0; f.name == ravo::KeysFileName && y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (line[x] == lime) line[x] = 0;
            }
            written = image.save(path, "PNG");
        } else {
            written = ravo::WriteBmp(f.image, path);
        }
        if (!written) {
            std::fprintf(stderr, "ravo-skin: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The page's web manifest names the icon at the sizes a browser installs it with.
    if (png && !WriteIcons(folder, {192, 512})) return 1;
    return 0;
}
