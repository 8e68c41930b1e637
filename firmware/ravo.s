; Ravo's open firmware: a clock and a line editor that keeps its line on a cartridge.
;
; Screen: 20 columns by 8 rows of 6 x 8 dot cells.
;   row 0     the title bar, inverted, with the keyboard mode (LAT or its Cyrillic twin)
;   row 2, 3  the date and the time, from the real-time clock, updated every second
;   row 4     messages
;   row 5..7  the line being typed, 59 characters at most, the cursor an inverted cell
; Keys: letters, digits and punctuation are typed at the cursor; the keys marked with the
; Cyrillic and the Latin mode (host Page Up and Page Down) switch the letter keys between the two
; alphabets; the arrows move the cursor (up and down by a screen row); the first function key
; (host F6) clears the line, the second and third (F7, F8) go to its start and its end; the
; fourth (F9) is a one-shot shift: the next key types the sign printed above it on the face
; (! " # ¤ % & ' ( ) * + ? = < >), or, when it has none, acts as usual; the delete key
; (Backspace) removes the character before the cursor; Enter saves the line to cartridge 0.
; At start-up the line saved last is read back from cartridge 0.
;
; The processor waits with WAIT whenever there is nothing to do; the clock's once-a-second
; interrupt and the keyboard interrupt wake it.

        .radix 16

; --- the machine ---------------------------------------------------------------------------

MapCtl   = 0E81A        ; memory map
LcdStart = 0E800        ; display start address
SerData  = 0E810        ; serial interface: data, status, control, transfer
SerCtl   = 0E814
SerXfer  = 0E816
RtcSec   = 0EA00        ; clock registers, each read as twice its value
RtcMin   = 0EA04
RtcHour  = 0EA08
RtcDow   = 0EA0C
RtcDay   = 0EA0E
RtcMonth = 0EA10
RtcYear  = 0EA12
RtcA     = 0EA14
RtcB     = 0EA16
RtcC     = 0EA18

; Serial control words. The transfer-end interrupt stays masked (bit 5); the keyboard and clock
; interrupts stay open.
CtlRecv0 = 20           ; cartridge 0, bytes come in
CtlKeys  = 22           ; keyboard
CtlSend0 = 28           ; cartridge 0, bytes go out

; Cartridge commands.
CmdAddress = 0A0        ; shift a byte into the address
CmdWrite   = 0C0        ; write, stepping up
CmdRead    = 0D0        ; read, stepping up

; --- memory ----------------------------------------------------------------------------------

Screen   = 200          ; 960 bytes of display memory
StackTop = 4000         ; the top of the smallest RAM

KeyRing  = 600          ; 16 key codes from the keyboard interrupt
KeyHead  = 610          ; where the interrupt puts the next code
KeyTail  = 612          ; where the main loop takes the next code
Ticked   = 614          ; set by the clock's interrupt
Mode     = 616          ; 0: Latin letters; 20: Cyrillic (codes 60..7F)
LineLen  = 618          ; characters in the line
Cursor   = 61A          ; 0..LineLen
Inverse  = 61C          ; 0FC: cells are drawn inverted
LastDay  = 61E          ; the day of month last drawn
Shift    = 620          ; not 0: the next key types the sign above it
Line     = 622          ; the line's characters
Seconds  = 660          ; seconds since start-up, counted by the clock's interrupt

LineMax  = 59.          ; so that the cursor always has a cell
Columns  = 20.
LineRow  = 5            ; the line's first screen row
MsgRow   = 4

; --- reset -----------------------------------------------------------------------------------

        .org 0F600
ResetEntry:
        mov #0A00,@#MapCtl      ; RAM readable and writable up to 7FFF, ROM from 8000 on
        jmp @#Start

; --- start-up --------------------------------------------------------------------------------

        .org 8000
Start:  mov #StackTop,sp
        mov #Vectors,r0         ; interrupt and trap vectors, priority set in every handler
NextVector:
        mov (r0)+,r1
        beq VectorsDone
        mov (r0)+,(r1)+
        mov #0E0,(r1)
        br NextVector
VectorsDone:
        mov #Screen,@#LcdStart
        mov #CtlKeys,@#SerCtl
        mov #40,@#RtcA          ; no periodic ticks
        mov #28,@#RtcB          ; binary counting, update interrupt on
        tst @#RtcC              ; commits the write to register B

        mov #Screen,r0          ; a clear screen
        mov #480.,r1
ClearWords:
        clr (r0)+
        sob r1,ClearWords

        mov #KeyRing,r0         ; cleared variables and line
        mov #Line+LineMax+1-KeyRing,r1
        asr r1                  ; in words
ClearVars:
        clr (r0)+
        sob r1,ClearVars
        mov #0FFFF,@#LastDay    ; no day drawn yet
        clr @#Seconds

        jsr pc,DrawTitle
        jsr pc,LoadLine
        clr r3                  ; the line and the cursor; the rest of the screen is clear
        mov @#LineLen,r4
        jsr pc,RedrawRange
        jsr pc,ShowClock
        mtps #0                 ; interrupts on

; --- the main loop ---------------------------------------------------------------------------

; Requests are held back while the loop decides, so that none slips in between the test and
; the WAIT; a held-back request still ends the WAIT, and is taken once the priority drops.
Idle:   mtps #80
        tst @#Ticked
        bne DoTick
        cmp @#KeyHead,@#KeyTail
        bne DoKey
        wait
        mtps #0
        br Idle

DoTick: clr @#Ticked
        mtps #0
        jsr pc,ShowClock
        br Idle

DoKey:  mov @#KeyTail,r1
        movb KeyRing(r1),r0
        bic #0FF00,r0
        inc r1
        bic #0FFF0,r1
        mov r1,@#KeyTail
        mtps #0
        jsr pc,HandleKey
        br Idle

; --- interrupts ------------------------------------------------------------------------------

; A key was pressed: fetch its code through the serial interface and queue it.
KeyIsr: mov r0,-(sp)
        mov r1,-(sp)
        mov #CtlKeys,@#SerCtl
        clr @#SerXfer           ; a transfer fetches the held key's code
        mov @#SerData,r0
        tst @#SerXfer           ; ends the transfer
        bic #0FF00,r0
        beq KeyIsrDone          ; released already
        mov @#KeyHead,r1
        movb r0,KeyRing(r1)
        inc r1
        bic #0FFF0,r1
        cmp r1,@#KeyTail
        beq KeyIsrDone          ; queue full: the key is dropped
        mov r1,@#KeyHead
KeyIsrDone:
        mov (sp)+,r1
        mov (sp)+,r0
        rti

; The clock's second: acknowledge, count it and tell the main loop.
ClockIsr:
        tst @#RtcC
        inc @#Seconds
        inc @#Ticked
        rti

Ignore: rti

; A trap the firmware does not expect: say so and go on serving the interrupts.
Fault:  mov #StackTop,sp
        mov #MsgFault,r5
        jsr pc,ShowMessage
        mtps #0
FaultWait:
        wait
        br FaultWait

; --- keys ------------------------------------------------------------------------------------

; r0: the key code. Characters go in at the cursor; the other keys act through KeyActions.
HandleKey:
        asr r0
        asr r0
        bic #0FFC0,r0           ; the key's place in the 8 x 8 grid
        tst @#Shift
        beq Unshifted
        clr @#Shift             ; the shift serves one key, whichever it is
        mov r0,-(sp)
        jsr pc,DrawTitle
        mov (sp)+,r0
        cmp r0,#ShiftPlace
        beq KeyDone             ; the shift key again: no shift
        movb SignTable(r0),r1
        beq Unshifted           ; no sign above this key: it acts as usual
        mov r1,r0
        br Insert
Unshifted:
        movb KeyTable(r0),r0
        bic #0FF00,r0
        beq KeyDone
        cmp r0,#80
        bhis KeyAction
        cmp r0,#40
        blo Insert
        add @#Mode,r0           ; the letter keys follow the keyboard mode
Insert: cmp @#LineLen,#LineMax
        bge KeyDone
        mov @#LineLen,r1        ; open a gap at the cursor
OpenGap:
        cmp r1,@#Cursor
        ble PutChar
        movb Line-1(r1),Line(r1)
        dec r1
        br OpenGap
PutChar:
        movb r0,Line(r1)
        inc @#LineLen
        inc @#Cursor
        mov r1,r3
        mov @#LineLen,r4
        jmp @#RedrawRange
KeyAction:
        sub #80,r0
        asl r0
        jmp @KeyActions(r0)
KeyDone:
        rts pc

KeyUp:  mov @#Cursor,r4
        cmp r4,#Columns
        blt KeyDone
        mov r4,r3
        sub #Columns,r3
        br MoveCursor
KeyDown:
        mov @#Cursor,r3
        mov r3,r4
        add #Columns,r4
        cmp r4,@#LineLen
        ble MoveCursor
        mov @#LineLen,r4
        br MoveCursor
KeyLeft:
        mov @#Cursor,r4
        beq KeyDone
        mov r4,r3
        dec r3
        br MoveCursor
KeyRight:
        mov @#Cursor,r3
        cmp r3,@#LineLen
        bge KeyDone
        mov r3,r4
        inc r4
        br MoveCursor
KeyHome:
        mov @#Cursor,r4
        clr r3
        br MoveCursor
KeyEnd: mov @#Cursor,r3
        mov @#LineLen,r4
; Moves the cursor to the smaller or the larger of r3 and r4 (whichever is not the cursor now)
; and redraws the cells between.
MoveCursor:
        cmp r3,@#Cursor
        beq CursorToEnd
        mov r3,@#Cursor
        jmp @#RedrawRange
CursorToEnd:
        mov r4,@#Cursor
        jmp @#RedrawRange

KeyBack:
        mov @#Cursor,r1
        beq KeyDone
        dec r1
        mov r1,r3               ; redraw from the new cursor ...
        mov @#LineLen,r4        ; ... to the old end
CloseGap:
        cmp r1,r4
        bge GapClosed
        movb Line+1(r1),Line(r1)
        inc r1
        br CloseGap
GapClosed:
        dec @#LineLen
        dec @#Cursor
        jmp @#RedrawRange

KeyClear:
        mov @#LineLen,r4
        clr @#LineLen
        clr @#Cursor
        clr r3
        jmp @#RedrawRange

KeyShift:
        inc @#Shift
        jmp @#DrawTitle

KeyCyrillic:
        mov #20,@#Mode
        jmp @#DrawTitle
KeyLatin:
        clr @#Mode
        jmp @#DrawTitle

KeyEnter:
        jmp @#SaveLine

; --- the line --------------------------------------------------------------------------------

; Redraws the line's cells r3 to r4 (beyond LineMax nothing).
RedrawRange:
        cmp r4,#LineMax
        ble NextCell
        mov #LineMax,r4
NextCell:
        cmp r3,r4
        bgt RangeDone
        jsr pc,DrawCell
        inc r3
        br NextCell
RangeDone:
        rts pc

; Draws cell r3 of the line: its character or a space, inverted at the cursor. Keeps r3, r4.
DrawCell:
        mov r4,-(sp)
        clr r4
        mov r3,r5
        div #Columns,r4         ; r4: row, r5: column
        mov r5,r1
        mov r4,r2
        add #LineRow,r2
        mov #' ',r0
        cmp r3,@#LineLen
        bge CellChar
        movb Line(r3),r0
        bic #0FF00,r0
CellChar:
        clr @#Inverse
        cmp r3,@#Cursor
        bne CellDraw
        mov #0FC,@#Inverse
CellDraw:
        jsr pc,DrawChar
        clr @#Inverse
        mov (sp)+,r4
        rts pc

; --- the cartridge ---------------------------------------------------------------------------
; The line lives at the start of cartridge 0: "R", "V", its length, its characters. Requests
; are held back while the serial interface works for the cartridge, so that the keyboard's
; interrupt cannot switch it to the keyboard in between.

; r0: the cartridge address to go to; the send device stays selected. Three address bytes: a
; large cartridge takes all three, a small one the last two.
CartAddress:
        mov #CtlSend0,@#SerCtl
        mov #CmdAddress,@#SerXfer
        clr r1
        mov r1,@#SerData        ; high byte first
        mov r0,r1
        swab r1
        mov r1,@#SerData
        mov r0,@#SerData
        rts pc

; Starts reading at cartridge address 0; the first byte waits in the interface.
CartReadStart:
        clr r0
        jsr pc,CartAddress
        mov #CmdRead,@#SerXfer
        mov #CtlRecv0,@#SerCtl  ; receiving fetches the first byte
        rts pc

; Reads the mark and the length: r1, r2 the mark, r4 the length.
CartReadHeader:
        jsr pc,CartReadStart
        mov @#SerData,r1
        mov @#SerData,r2
        mov @#SerData,r4
        rts pc

; r0: a cartridge address; r2: the byte written there. Keeps r0.
CartPut:
        jsr pc,CartAddress
        mov #CmdWrite,@#SerXfer
        mov r2,@#SerData
        tst @#SerXfer
        rts pc

; r0: a cartridge address; r2: the byte read there (0FF past the end and in an empty slot).
; Keeps r0.
CartGet:
        jsr pc,CartAddress
        mov #CmdRead,@#SerXfer
        mov #CtlRecv0,@#SerCtl
        mov @#SerData,r2
        tst @#SerXfer
        rts pc

; r0: a cartridge address. Z set when the byte there takes 55 and then 0AA: it exists and can be
; written. No other answer gives both (a byte past the end reads 0FF, a read-only one keeps its
; value). r2: the byte read last. Keeps r0.
CartProbe:
        mov #55,r2
        jsr pc,CartPut
        jsr pc,CartGet
        cmp r2,#55
        bne ProbeDone
        mov #0AA,r2
        jsr pc,CartPut
        jsr pc,CartGet
        cmp r2,#0AA
ProbeDone:
        rts pc

; The record is written only when its last byte can be, so that a line that does not fit
; leaves the cartridge as it was; "LINE SAVED" only when the whole record reads back.
SaveLine:
        mtps #80
        mov @#LineLen,r0
        add #2,r0               ; the record's last byte
        jsr pc,CartProbe
        beq SaveRecord
        clr r0                  ; no room that far: say why
        jsr pc,CartGet
        mov r2,r3               ; the mark's first byte, put back after the probe
        jsr pc,CartProbe
        bne SaveNoWrite
        mov r3,r2
        jsr pc,CartPut
        mov #MsgNoRoom,r5
        br SaveSays
SaveNoWrite:
        mov #MsgNoCart,r5
        cmp r2,#0FF
        beq SaveSays
        mov #MsgReadOnly,r5
        br SaveSays
SaveRecord:
        clr r0
        jsr pc,CartAddress
        mov #CmdWrite,@#SerXfer
        mov #'R',@#SerData
        mov #'V',@#SerData
        mov @#LineLen,@#SerData
        clr r3
SaveChar:
        cmp r3,@#LineLen
        bge SaveCheck
        movb Line(r3),@#SerData
        inc r3
        br SaveChar
SaveCheck:
        tst @#SerXfer
        jsr pc,CartReadHeader   ; what the cartridge holds now
        mov #MsgFailed,r5
        cmp r1,#'R'
        bne SaveChecked
        cmp r2,#'V'
        bne SaveChecked
        cmp r4,@#LineLen
        bne SaveChecked
        clr r3
CheckChar:
        cmp r3,r4
        bge CheckDone
        mov @#SerData,r0
        cmpb r0,Line(r3)
        bne SaveChecked
        inc r3
        br CheckChar
CheckDone:
        mov #MsgSaved,r5
SaveChecked:
        tst @#SerXfer
SaveSays:
        mtps #0
        jmp @#ShowMessage

; A record whose characters are not all ones the editor types (a length that runs past the end
; of the image reads 0FF there) is not shown.
LoadLine:
        mtps #80
        jsr pc,CartReadHeader
        mov #MsgNoCart,r5
        cmp r1,#0FF
        beq LoadDone
        mov #MsgEmpty,r5
        cmp r1,#'R'
        bne LoadDone
        cmp r2,#'V'
        bne LoadDone
        mov #MsgDamaged,r5
        cmp r4,#LineMax
        bhi LoadDone
        clr r3
LoadChar:
        cmp r3,r4
        bge LoadEnd
        mov @#SerData,r0
        cmp r0,#' '
        blo LoadDone
        cmp r0,#7F
        bhi LoadDone
        movb r0,Line(r3)
        inc r3
        br LoadChar
LoadEnd:
        mov r4,@#LineLen
        mov r4,@#Cursor
        mov #MsgLoaded,r5
LoadDone:
        tst @#SerXfer
        mtps #0
        jmp @#ShowMessage

; --- the clock -------------------------------------------------------------------------------

ShowClock:
        mov @#RtcDay,r0
        asr r0
        cmp r0,@#LastDay
        beq ShowTime
        mov r0,@#LastDay
        mov #2,r2               ; "20YY-MM-DD  DDD" on row 2
        mov #2,r1
        mov #MsgCentury,r5
        jsr pc,DrawText
        mov @#RtcYear,r0
        jsr pc,DrawRegister
        mov #'-',r0
        jsr pc,DrawNext
        mov @#RtcMonth,r0
        jsr pc,DrawRegister
        mov #'-',r0
        jsr pc,DrawNext
        mov @#RtcDay,r0
        jsr pc,DrawRegister
        inc r1
        inc r1
        mov @#RtcDow,r0         ; 1 Monday .. 7 Sunday
        asr r0
        dec r0
        bic #0FFF8,r0
        asl r0
        asl r0
        add #DayNames,r0
        mov r0,r5
        jsr pc,DrawText
ShowTime:
        mov #3,r2               ; "HH:MM:SS" on row 3
        mov #6,r1
        mov @#RtcHour,r0
        jsr pc,DrawRegister
        mov #':',r0
        jsr pc,DrawNext
        mov @#RtcMin,r0
        jsr pc,DrawRegister
        mov #':',r0
        jsr pc,DrawNext
        mov @#RtcSec,r0
        jmp @#DrawRegister

; --- drawing ---------------------------------------------------------------------------------

; The title bar, inverted, with the keyboard mode.
DrawTitle:
        mov #0FC,@#Inverse
        clr r1
        clr r2
        mov #MsgTitle,r5
        jsr pc,DrawText
        tst @#Shift
        beq TitleNoShift
        mov #11.,r1
        mov #MsgShift,r5
        jsr pc,DrawText
TitleNoShift:
        mov #MsgLatin,r5
        tst @#Mode
        beq TitleMode
        mov #MsgCyrillic,r5
TitleMode:
        mov #16.,r1
        jsr pc,DrawText
        clr @#Inverse
        rts pc

; r5: the message, shown alone on the message row.
ShowMessage:
        mov r5,-(sp)
        clr r1
        mov #MsgRow,r2
        mov #MsgBlank,r5
        jsr pc,DrawText
        clr r1
        mov (sp)+,r5
        jmp @#DrawText

; r0: a clock register read (twice the value); drawn as two decimal digits at r1, r2.
DrawRegister:
        asr r0
        clr r4
        mov r0,r5
        div #10.,r4
        mov r4,r0
        add #'0',r0
        jsr pc,DrawNext
        mov r5,r0
        add #'0',r0
; r0: a character drawn at r1, r2; r1 moves on.
DrawNext:
        jsr pc,DrawChar
        inc r1
        rts pc

; r5: a text ending in a zero byte, drawn from r1, r2 on; r1 and r5 move on.
DrawText:
        movb (r5)+,r0
        beq TextDone
        jsr pc,DrawNext
        br DrawText
TextDone:
        rts pc

; Draws character r0 in the cell at column r1, row r2, inverted when Inverse is 0FC.
; Changes r0 only.
;
; A cell's six dot columns start at dot x = 6 x column, which is bit 7 - x mod 8 of display
; byte x / 8; so the six dots of a glyph row, shifted into place in a word, straddle two bytes:
; the high byte goes to byte x / 8, the low byte to the next one (two offsets on). Dot row y of
; the top half is 30 offsets after row y - 1; the bottom half (rows 32..63) sits at the odd
; offsets.
DrawChar:
        mov r1,-(sp)
        mov r2,-(sp)
        mov r3,-(sp)
        mov r4,-(sp)
        mov r5,-(sp)
        bic #0FF80,r0
        sub #' ',r0
        bge GlyphKnown
        clr r0                  ; control codes draw as spaces
GlyphKnown:
        ash #3,r0
        add #Font,r0            ; the glyph's eight bytes
        mov r2,r3
        bic #0FFFC,r3
        mul #240.,r3            ; eight dot rows of 30 offsets per text row
        add #Screen,r3
        bit #4,r2
        beq TopHalf
        inc r3
TopHalf:
        mov r1,r5
        mul #6,r5               ; dot x
        mov r5,r4
        asr r4
        asr r4
        bic #1,r4               ; two offsets per byte: x / 8 x 2
        add r4,r3               ; the cell's first byte
        bic #0FFF8,r5
        neg r5
        add #8,r5               ; shifting a byte by this puts its bit 7 at dot x
        mov #8,r2
GlyphRow:
        clr r4
        bisb (r0)+,r4
        mov @#Inverse,r1
        xor r1,r4
        ash r5,r4               ; the row's dots in place
        mov #0FC,r1
        ash r5,r1               ; and the cell's six dot columns
        swab r1
        swab r4
        bicb r1,(r3)
        bisb r4,(r3)
        swab r1
        swab r4
        bicb r1,2(r3)
        bisb r4,2(r3)
        add #30.,r3
        sob r2,GlyphRow
        mov (sp)+,r5
        mov (sp)+,r4
        mov (sp)+,r3
        mov (sp)+,r2
        mov (sp)+,r1
        rts pc

; --- tables ----------------------------------------------------------------------------------

Vectors:
        .word 4,Fault, 8,Fault, 0C,Fault, 10,Fault, 18,Fault, 1C,Fault
        .word 40,Ignore, 0C0,ClockIsr, 0C4,Ignore, 0C8,KeyIsr
        .word 0

; What each key does, by its place in the key grid (key code / 4 = column x 8 + row): a
; character (letters as Latin, 40..5F), an action from 80 on (KeyActions), or 0 for nothing.
KeyTable:
        .byte 0,   0,   'A', 'I', 'R', '[', 86,  87     ; column 0
        .byte '1', '6', 'B', 'J', 'S', ']', 80,  81     ; column 1
        .byte '2', '7', 'W', 'K', 'T', 'X', 82,  8B     ; column 2
        .byte '3', '8', 'G', 'L', 'U', 'Y', ',', ' '    ; column 3
        .byte '4', '9', 'D', 'M', 'F', '_', '.', 0      ; column 4
        .byte '5', '0', 'E', 'N', 'H', 5C,  83,  8A     ; column 5
        .byte ':', '/', 'V', 'O', 'C', '@', 84,  88     ; column 6
        .byte ';', '-', 'Z', 'P', '^', 'Q', 85,  89     ; column 7

KeyActions:
        .word KeyUp, KeyDown, KeyLeft, KeyRight        ; 80..83: the arrows
        .word KeyBack, KeyEnter, KeyClear, KeyHome     ; 84..87: delete, enter, F6, F7
        .word KeyEnd, KeyShift, KeyCyrillic, KeyLatin  ; 88..8B: F8, F9, Page Up, Page Down

ShiftPlace = 3F         ; the shift key's place in the grid (column 7, row 7)

; The signs printed above the keys, by the same places; 0 where a key has none. 24 is the
; currency sign in our character set.
SignTable:
        .byte 0,   0,   0,   0,   0,   0,   0,   0      ; column 0
        .byte '!', '&', 0,   0,   0,   0,   0,   0      ; column 1
        .byte '"', 27,  0,   0,   0,   0,   0,   0      ; column 2
        .byte '#', '(', 0,   0,   0,   0,   '<', 0      ; column 3
        .byte 24,  ')', 0,   0,   0,   0,   '>', 0      ; column 4
        .byte '%', 0,   0,   0,   0,   0,   0,   0      ; column 5
        .byte '*', '?', 0,   0,   0,   0,   0,   0      ; column 6
        .byte '+', '=', 0,   0,   0,   0,   0,   0      ; column 7

DayNames:
        .asciz "MON"
        .asciz "TUE"
        .asciz "WED"
        .asciz "THU"
        .asciz "FRI"
        .asciz "SAT"
        .asciz "SUN"
        .asciz "   "

MsgTitle:    .asciz "  RAVO              "
MsgLatin:    .asciz " LAT"
MsgCyrillic: .byte ' ', 72, 75, 73, 0           ; the same in Cyrillic letters
MsgShift:    .asciz "SIGN"
MsgCentury:  .asciz "20"
MsgBlank:    .asciz "                    "
MsgNoCart:   .asciz "NO CARTRIDGE"
MsgEmpty:    .asciz "NEW CARTRIDGE"
MsgLoaded:   .asciz "LAST LINE LOADED"
MsgSaved:    .asciz "LINE SAVED"
MsgReadOnly: .asciz "NOT SAVED: READ-ONLY"
MsgNoRoom:   .asciz "NOT SAVED: NO ROOM"
MsgFailed:   .asciz "NOT SAVED: BAD WRITE"
MsgDamaged:  .asciz "LAST LINE DAMAGED"
MsgFault:    .asciz "FAULT"
        .even

        .include "../examples/lib/font.s"
