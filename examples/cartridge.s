; cartridge.s: writes a text to cartridge 0, reads it back and shows what came back, and counts
; this program's starts in the cartridge's first byte.
;
; Cartridge 0 is reached through the serial interface: select device 8 (send) in the control
; register, write a command byte to the transfer register, then each byte written to the data
; register is exchanged with the cartridge. Command 0A0 shifts the bytes into the cartridge's
; address, 0C0 writes them, stepping the address up. To read, set command 0D0 the same way,
; then select device 0 (receive) while the transfer goes on: that fetches the first byte, and
; each read of the data register yields the byte waiting and fetches the next. Reading the
; transfer register ends the transfer. An empty slot answers 0FF to every read, and so does an
; address past the end of the image.

        .radix 16

MapCtl   = 0E81A
LcdStart = 0E800
SerData  = 0E810
SerCtl   = 0E814
SerXfer  = 0E816

CtlRecv0 = 20           ; device 0: cartridge 0, bytes come in (transfer interrupt masked)
CtlSend0 = 28           ; device 8: cartridge 0, bytes go out
CmdAddress = 0A0        ; shift a byte into the address
CmdWrite   = 0C0        ; write, stepping up
CmdRead    = 0D0        ; read, stepping up

Screen   = 200
StackTop = 4000
Starts   = 600          ; the count read back
Buffer   = 610          ; the text read back
TextAt   = 10           ; the text's cartridge address

        .org 0F600
        mov #0A00,@#MapCtl
        jmp @#Start

        .org 8000
Start:  mov #StackTop,sp
        mov #Screen,@#LcdStart
        jsr pc,ClearScreen
        mov #Title,r5
        clr r1
        clr r2
        jsr pc,DrawText

; The count of starts: read byte 0, write it back one higher, read it again.
        clr r0
        mov #Starts,r5
        mov #1,r4
        jsr pc,CartRead
        incb @#Starts
        clr r0
        mov #Starts,r5
        mov #1,r4
        jsr pc,CartWrite
        clr r0
        mov #Starts,r5
        mov #1,r4
        jsr pc,CartRead

; The text, written and read back.
        mov #TextAt,r0
        mov #Message,r5
        mov #MessageEnd-Message,r4
        jsr pc,CartWrite
        mov #TextAt,r0
        mov #Buffer,r5
        mov #MessageEnd-Message,r4
        jsr pc,CartRead
        clrb @#Buffer+MessageEnd-Message

        mov #Wrote,r5           ; "WROTE ..."
        clr r1
        mov #2,r2
        jsr pc,DrawText
        mov #Message,r5
        jsr pc,DrawText
        mov #Read,r5            ; "READ  ..." (0FF, an empty slot's answer, shows inverted)
        clr r1
        inc r2
        jsr pc,DrawText
        mov #Buffer,r5
        jsr pc,DrawText
        clr r1                  ; the verdict
        add #2,r2
        mov #Same,r5
        mov #Message,r0
        mov #Buffer,r3
Compare:
        cmpb (r0)+,(r3)+
        bne Differs
        tstb -1(r0)
        bne Compare
        br Verdict
Differs:
        mov #Other,r5
Verdict:
        jsr pc,DrawText
        clr r1
        add #2,r2
        mov #StartsText,r5
        jsr pc,DrawText
        movb @#Starts,r0
        jsr pc,DrawHex2

Done:   wait
        br Done

; r0: a cartridge address. Selects device 8 and loads the address: three bytes, the most
; significant first (a cartridge under 64 KiB keeps the last two, a larger one all three).
CartAddress:
        mov r1,-(sp)
        mov #CtlSend0,@#SerCtl
        mov #CmdAddress,@#SerXfer
        clr @#SerData
        mov r0,r1
        swab r1
        mov r1,@#SerData
        mov r0,@#SerData
        mov (sp)+,r1
        rts pc

; r0: cartridge address, r5: the bytes, r4: how many (at least 1). Keeps r0.
CartWrite:
        jsr pc,CartAddress
        mov #CmdWrite,@#SerXfer
WriteByte:
        movb (r5)+,@#SerData
        sob r4,WriteByte
        tst @#SerXfer
        rts pc

; r0: cartridge address, r5: where the bytes go, r4: how many (at least 1). Keeps r0.
CartRead:
        jsr pc,CartAddress
        mov #CmdRead,@#SerXfer
        mov #CtlRecv0,@#SerCtl  ; the first byte comes in
ReadByte:
        movb @#SerData,(r5)+    ; the byte, and the next one comes in
        sob r4,ReadByte
        tst @#SerXfer
        rts pc

Title:  .byte 'C'+80,'A'+80,'R'+80,'T'+80,'R'+80,'I'+80,'D'+80,'G'+80,'E'+80,' '+80,'0'+80,0
Wrote:  .asciz "WROTE "
Read:   .asciz "READ  "
Same:   .asciz "READ BACK: SAME"
Other:  .asciz "READ BACK: OTHER"
StartsText:
        .asciz "STARTS "
Message: .ascii "RAVO WAS HERE"
MessageEnd:
        .byte 0
        .even

        .include "lib/text.s"
