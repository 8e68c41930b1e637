; lib/text.s: text on the LCD in 20 columns by 8 rows of 6 x 8 dot cells, in the firmware's
; font (codes 20..7F: ASCII capitals, digits and signs, and the Cyrillic letters at 60..7F).
;
; The including program defines Screen, the address of its 960 bytes of display memory, and
; writes it to the display start register. Every routine keeps the registers it does not name.
;
;   ClearScreen   every dot light
;   DrawChar      r0: a character, drawn inverted when bit 7 is set, in the cell at column r1
;                 (0..19) and row r2 (0..7); r1 moves on to the next column
;   DrawText      r5: a text ending in a zero byte, drawn from r1, r2 on; r1 and r5 move on
;   DrawDec2      r0: 0..99 as two decimal digits at r1, r2; r1 moves on
;   DrawHex2      r0: its low byte as two hexadecimal digits at r1, r2; r1 moves on
;   DrawHex4      r0: as four hexadecimal digits at r1, r2; r1 moves on

        .radix 16

ClearScreen:
        mov r0,-(sp)
        mov r1,-(sp)
        mov #Screen,r0
        mov #480.,r1            ; 960 bytes
TextClearWord:
        clr (r0)+
        sob r1,TextClearWord
        mov (sp)+,r1
        mov (sp)+,r0
        rts pc

DrawChar:
        mov r0,-(sp)
        mov r1,-(sp)
        mov r2,-(sp)
        mov r3,-(sp)
        mov r4,-(sp)
        mov r5,-(sp)
        clr r4                  ; what each row of the glyph is XORed with
        tstb r0
        bpl TextUpright
        mov #0FC,r4             ; the cell's six dot columns: inverted
TextUpright:
        bic #0FF80,r0
        sub #' ',r0
        bge TextGlyph
        clr r0                  ; codes below 20 draw as spaces
TextGlyph:
        ash #3,r0
        add #Font,r0            ; the glyph's eight bytes, top row first, leftmost dot in bit 7
; The cell's first display byte. Text rows 0..3 lie in the top half of the screen (dot rows
; 0..31, at the even offsets), rows 4..7 in the bottom half (the odd offsets); each dot row of
; a half is 30 offsets after the one above it, so a text row of 8 dot rows takes 240.
        mov r2,r3
        bic #0FFFC,r3
        mul #240.,r3            ; an odd register takes the product's low word
        add #Screen,r3
        bit #4,r2
        beq TextTopHalf
        inc r3
TextTopHalf:
; The cell's first dot column is x = 6 x r1: in display byte x / 8 (two offsets per byte),
; at bit 7 - x mod 8. A glyph row shifted left by 8 - x mod 8 in a word has its dots in place:
; the high byte goes into byte x / 8, the low byte into the next one, two offsets on.
        mov r1,r5
        mul #6,r5
        mov r5,r2
        ash #-2,r2
        bic #1,r2               ; (x / 8) x 2
        add r2,r3
        bic #0FFF8,r5
        neg r5
        add #8,r5               ; the shift
        mov #0FC,r1
        ash r5,r1
        mov r1,-(sp)            ; the cell's six dot columns, in place: (sp) low, 1(sp) high
        mov #8,r2
TextDotRow:
        clr r1
        bisb (r0)+,r1
        xor r4,r1
        ash r5,r1               ; the row's dots, in place
        bicb 1(sp),(r3)
        swab r1
        bisb r1,(r3)
        bicb (sp),2(r3)
        swab r1
        bisb r1,2(r3)
        add #30.,r3             ; the next dot row
        sob r2,TextDotRow
        tst (sp)+
        mov (sp)+,r5
        mov (sp)+,r4
        mov (sp)+,r3
        mov (sp)+,r2
        mov (sp)+,r1
        mov (sp)+,r0
        inc r1
        rts pc

DrawText:
        mov r0,-(sp)
TextNextChar:
        movb (r5)+,r0
        beq TextEnd
        jsr pc,DrawChar
        br TextNextChar
TextEnd:
        mov (sp)+,r0
        rts pc

DrawDec2:
        mov r0,-(sp)
        mov r4,-(sp)
        mov r5,-(sp)
        clr r4
        mov r0,r5
        div #10.,r4             ; r4 the tens, r5 the ones
        mov r4,r0
        add #'0',r0
        jsr pc,DrawChar
        mov r5,r0
        add #'0',r0
        jsr pc,DrawChar
        mov (sp)+,r5
        mov (sp)+,r4
        mov (sp)+,r0
        rts pc

DrawHex4:
        mov r0,-(sp)
        swab r0
        jsr pc,DrawHex2         ; the high byte first
        mov (sp)+,r0            ; then on into DrawHex2 for the low byte
DrawHex2:
        mov r0,-(sp)
        mov r0,-(sp)
        ash #-4,r0
        jsr pc,TextHexDigit
        mov (sp)+,r0
        jsr pc,TextHexDigit
        mov (sp)+,r0
        rts pc
TextHexDigit:
        bic #0FFF0,r0
        movb TextHexDigits(r0),r0
        jmp @#DrawChar

TextHexDigits:
        .ascii "0123456789ABCDEF"
        .even

        .include "font.s"
