// The serial interface as the processor reaches it: register reads after a reset, the key code
// transfer with and without the transfer interrupt, the key and clock requests, writes that
// land after the instruction, and a cartridge written and read back end to end.
#include <gtest/gtest.h>

#include <vector>

#include "support/DeviceFixture.h"

namespace ravo {
namespace {

using test::DeviceFixture;

constexpr Word Data = 0xE810;
constexpr Word Status = 0xE812;
constexpr Word Control = 0xE814;
constexpr Word Transfer = 0xE816;

class IoSystemTest : public DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        SerialReset();
    }
};

TEST_F(IoSystemTest, ReadsAfterAReset) {
    SerialRegs[SerialControl] = 0x0000;
    SerialReset();
    EXPECT_EQ(ReadWord(Status), 0xFFFF);
    EXPECT_EQ(ReadWord(Control), 0xFF8C);
    EXPECT_EQ(ReadWord(Data), 0xFFFF);
    EXPECT_EQ(ReadWord(Data), 0xFFFF);
    EXPECT_EQ(ReadWord(Transfer), 0xFFFF);
    EXPECT_EQ(IrqC4, false) << "no transfer runs";

    // The masks read back, the device number and the other bits do not; the reset keeps the
    // register words.
    SerialRegs[SerialControl] = 0xABF9;
    SerialReset();
    EXPECT_EQ(SerialRegs[SerialControl], 0xABF9);
    EXPECT_EQ(ReadWord(Control), 0xFFFC);
    EXPECT_EQ(BusReadByte(Control + 1), 0xFC) << "a byte read at the odd address: the low byte";
}

// A read of the data register hands out the buffer once and leaves 0xFFFF behind.
TEST_F(IoSystemTest, AReadEmptiesTheBufferWhileIdle) {
    SerialBuffer = 0x1234;
    SerialStatusBits = 0;
    SerialRegs[SerialControl] = 0x0005;
    EXPECT_EQ(ReadWord(Data), 0x1234);
    EXPECT_EQ(ReadWord(Data), 0xFFFF);
    EXPECT_EQ(SerialStatusBits, 0x0020) << "bit 5 for device 5";
    EXPECT_FALSE(IrqC4);
}

struct MaskCase {
    const char* name;
    Word control;
    bool irq; // transfers raise IrqC4
};

class KeyTransfer : public IoSystemTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(KeyTransfer, FetchesTheHeldKeyAtEveryRead) {
    const MaskCase& c = GetParam();
    const Word masks = c.control & 0x70;
    WriteWord(Control, c.control);
    KeyEvent();
    EXPECT_EQ(ReadWord(Status) & 4, 0) << "a key was pressed";
    ClearRequests();

    MouseKey = 20;
    WriteWord(Transfer, 0x0000);
    EXPECT_EQ(IrqC4, c.irq);
    EXPECT_EQ(ReadWord(Control), 0xFF84 | masks) << "bit 3 clear while a transfer runs";
    ClearRequests();

    EXPECT_EQ(ReadWord(Data), 0x006B);
    EXPECT_EQ(IrqC4, c.irq);
    EXPECT_EQ(ReadWord(Status) & 4, 4) << "the transfer marks status bit 2";
    ClearRequests();

    // The read fetched the code again; the release shows only at the fetch after that.
    MouseKey = 0;
    EXPECT_EQ(ReadWord(Data), 0x006B);
    ClearRequests();

    EXPECT_EQ(ReadWord(Transfer), 0x0000);
    EXPECT_EQ(IrqC4, c.irq);
    EXPECT_EQ(ReadWord(Control), 0xFF8C | masks);
    ClearRequests();
    EXPECT_EQ(ReadWord(Transfer), 0x0000) << "the transfer has ended: no request, no fetch";
    EXPECT_FALSE(IrqC4);
    EXPECT_FALSE(IrqC8);
}

INSTANTIATE_TEST_SUITE_P(Masks, KeyTransfer,
                         ::testing::Values(MaskCase{"Unmasked", 0x0002, true},
                                           MaskCase{"Masked", 0x0022, false},
                                           MaskCase{"OtherMasks", 0x0052, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the run stopped (the debug window is open) a transfer still works, but only its start
// raises the transfer interrupt.
TEST_F(IoSystemTest, AStoppedRunHoldsBackTheTransferRequests) {
    WriteWord(Control, 0x0002);
    KeyboardKey = 3;
    RunStopped = true;
    WriteWord(Transfer, 0x0000);
    EXPECT_TRUE(IrqC4);
    ClearRequests();
    KeyboardKey = 4;
    EXPECT_EQ(ReadWord(Data), 0x0023);
    EXPECT_EQ(ReadWord(Data), 0x0043) << "the read still fetched";
    WriteWord(Control, 0x0002);
    EXPECT_EQ(ReadWord(Transfer), 0x0043);
    EXPECT_FALSE(IrqC4);
}

TEST_F(IoSystemTest, KeyAndClockRequests) {
    const struct {
        Word control;
        bool stopped;
        bool statusCleared, irqC8, irqC0;
    } cases[] = {
        {0x0000, false, true, true, true},   {0x0010, false, true, false, true},
        {0x0040, false, true, true, false},  {0x0070, false, true, false, false},
        {0x0000, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "control 0x" << c.control << (c.stopped ? " stopped" : ""));
        SerialRegs[SerialControl] = c.control;
        SerialStatusBits = 0xFFFF;
        RunStopped = c.stopped;
        ClearRequests();
        KeyEvent();
        ClockRequest();
        EXPECT_EQ(SerialStatusBits, c.statusCleared ? 0xFFFB : 0xFFFF);
        EXPECT_EQ(IrqC8, c.irqC8);
        EXPECT_EQ(IrqC0, c.irqC0);
        EXPECT_FALSE(IrqC4 || Irq40);
    }
}

// An INC of the control register: the read action, then the write, which reaches the register
// only when the step runs the hook after the instruction.
TEST_F(IoSystemTest, WritesLandAfterTheInstruction) {
    const Word value = BusReadWord(Control);
    EXPECT_EQ(value, 0xFF8C);
    BusWriteWord(Control, static_cast<Word>(value + 1));
    EXPECT_EQ(SerialRegs[SerialControl], 0x0000);
    EXPECT_EQ(SerialPending, SerialControl);
    EndInstruction();
    EXPECT_EQ(SerialRegs[SerialControl], 0xFF8D);
    EXPECT_EQ(SerialPending, SerialNoPending);

    // A byte write reaches the low byte of the cell; its high byte is left from the last access.
    EXPECT_EQ(ReadWord(Status), 0xFFFF);
    WriteByte(Control + 1, 0x02);
    EXPECT_EQ(SerialRegs[SerialControl], 0xFF02);

    // Writing the status register changes nothing that can be read.
    WriteWord(Status, 0x1234);
    EXPECT_EQ(ReadWord(Status), 0xFFFF);
    EXPECT_EQ(ReadWord(Control), 0xFF8C);
    EXPECT_EQ(ReadWord(Data), 0xFFFF);
    EXPECT_FALSE(IrqC4);
}

// Cartridge 0 written through device 8 in both directions and read back through device 0, as
// the machine's program does it; every byte is in the image file as soon as it is sent.
TEST_F(IoSystemTest, CartridgeWrittenAndReadBackEndToEnd) {
    std::vector<unsigned char> image(0x1240);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 3);
    dir.Write("smp0.bin", image);
    SerialReset();

    const auto loadAddress = [](Word high, Word low) {
        WriteWord(Control, 0x0008);
        WriteWord(Transfer, 0x00A0);
        WriteWord(Data, high);
        WriteWord(Data, low);
    };

    loadAddress(0x12, 0x34);
    EXPECT_EQ(SmpSlots[0].address, 0x1234u);
    WriteWord(Transfer, 0x00C0); // write, stepping up
    for (Word b : {0x11, 0x22, 0x33}) WriteWord(Data, b);
    EXPECT_EQ(SmpSlots[0].address, 0x1237u);
    image[0x1234] = 0x11;
    image[0x1235] = 0x22;
    image[0x1236] = 0x33;
    EXPECT_EQ(dir.Read("smp0.bin"), image) << "written at once, while the image is open";

    const struct {
        Word command, first, second;
    } downward[] = {{0x0020, 0x00A5, 0x15A6}, {0x00E0, 0x005A, 0x0069}};
    for (const auto& d : downward) {
        SCOPED_TRACE(d.command);
        loadAddress(0x00, 0x05);
        WriteWord(Transfer, d.command);
        WriteWord(Data, d.first);
        WriteWord(Data, d.second); // only the low byte goes out
        EXPECT_EQ(SmpSlots[0].address, 0x0003u);
        image[5] = static_cast<unsigned char>(d.first);
        image[4] = static_cast<unsigned char>(d.second);
        EXPECT_EQ(dir.Read("smp0.bin"), image);
    }

    // Read back upward: the command goes out through device 8, then selecting device 0 while
    // the transfer runs fetches the first byte; each data read returns it and fetches the next.
    loadAddress(0x12, 0x34);
    WriteWord(Transfer, 0x00D0);
    ClearRequests();
    WriteWord(Control, 0x0000);
    EXPECT_TRUE(IrqC4);
    EXPECT_EQ(SmpSlots[0].address, 0x1235u);
    EXPECT_EQ(ReadWord(Data), 0x0011);
    EXPECT_EQ(ReadWord(Data), 0x0022);
    EXPECT_EQ(ReadWord(Data), 0x0033);
    EXPECT_EQ(ReadWord(Transfer), image[0x1237]) << "the byte fetched last";
    EXPECT_EQ(SmpSlots[0].address, 0x1238u);

    // And downward.
    loadAddress(0x12, 0x36);
    WriteWord(Transfer, 0x0010);
    WriteWord(Control, 0x0000);
    EXPECT_EQ(ReadWord(Data), 0x0033);
    EXPECT_EQ(ReadWord(Data), 0x0022);
    EXPECT_EQ(ReadWord(Data), 0x0011);
    ReadWord(Transfer);

    // A receiving device gives the cartridge command 0 when the transfer starts: it answers 0.
    WriteWord(Control, 0x0000);
    WriteWord(Transfer, 0x00D0);
    EXPECT_EQ(SmpSlots[0].command, 0x00);
    EXPECT_EQ(ReadWord(Data), 0x0000) << "the buffer starts at 0";
    EXPECT_EQ(ReadWord(Data), 0x0000) << "command 0 answers 0";
    EXPECT_EQ(dir.Read("smp0.bin"), image);
    EXPECT_TRUE(test::HostMessages.empty());
}

// Cartridge 1 through devices 9 and 1; an empty slot 0 answers 0xFF meanwhile.
TEST_F(IoSystemTest, TheSecondSlotHasItsOwnDevices) {
    dir.Write("smp1.bin", std::vector<unsigned char>(16, 0x00));
    SerialReset();
    WriteWord(Control, 0x0009);
    WriteWord(Transfer, 0x00C0);
    WriteWord(Data, 0x7E);
    EXPECT_EQ(dir.Read("smp1.bin")[0], 0x7E);
    WriteWord(Transfer, 0x0010); // read, stepping down from 1
    WriteWord(Control, 0x0001);
    EXPECT_EQ(ReadWord(Data), 0x0000);
    EXPECT_EQ(ReadWord(Data), 0x007E);
    WriteWord(Control, 0x0000);
    EXPECT_EQ(ReadWord(Data), 0x00FF) << "slot 0 is empty";
    EXPECT_EQ(ReadWord(Transfer), 0x00FF);
}

} // namespace
} // namespace ravo
