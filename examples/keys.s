; keys.s: the code of the key held down, the code of the last key pressed with its place in the
; key grid, and how many presses there were.
;
; A press raises the keyboard interrupt (vector 0C8); its handler fetches the code of the held
; key through the serial interface. The machine is never told of a release: the code of the
; held key simply reads 0 again. So the main loop reads the code afresh whenever an interrupt
; wakes it, and the clock's periodic interrupt (vector 40, every 63 ms here) wakes it often.

        .radix 16

MapCtl   = 0E81A        ; memory map
LcdStart = 0E800        ; display start address
SerData  = 0E810        ; serial interface: data, control, transfer registers
SerCtl   = 0E814
SerXfer  = 0E816
RtcA     = 0EA14        ; clock registers A, B, C
RtcB     = 0EA16
RtcC     = 0EA18

CtlKeys  = 22           ; device 2, the keyboard; the transfer interrupt masked (bit 5)

Screen   = 200
StackTop = 4000
LastKey  = 600          ; the code of the last key pressed
Presses  = 602          ; how many presses

        .org 0F600
        mov #0A00,@#MapCtl
        jmp @#Start

        .org 8000
Start:  mov #StackTop,sp
        mov #Screen,@#LcdStart
        clr @#LastKey
        clr @#Presses
; Interrupt vectors: the new PC, then the new PSW, whose priority bit 80 holds further
; requests back until the handler's RTI.
        mov #KeyPressed,@#0C8
        mov #80,@#0CA
        mov #Tick,@#40
        mov #80,@#42
        mov #CtlKeys,@#SerCtl   ; keyboard interrupt open (bit 4 clear)
; Clock registers are written, as they are read, as twice their value.
        mov #18,@#RtcA          ; A = 0C: a periodic tick every 63 ms
        mov #18,@#RtcB          ; B = 0C: binary counting; each periodic tick requests vector 40
        tst @#RtcC              ; a clock access: the write to B takes effect
        jsr pc,ClearScreen
        mov #TitleText,r5
        clr r1
        clr r2
        jsr pc,DrawText
        mtps #0                 ; requests are taken from now on

Idle:   mtps #80                ; no interrupt while the keyboard is read here
        jsr pc,ReadKey
        mtps #0
        mov #Labels,r5
        mov #2,r2
        clr r1
        jsr pc,DrawText         ; "HELD  "
        jsr pc,DrawHex2
        inc r2
        clr r1
        jsr pc,DrawText         ; "LAST  "
        mov @#LastKey,r0
        jsr pc,DrawHex2
        inc r2
        clr r1
        jsr pc,DrawText         ; "COLUMN "
        mov @#LastKey,r0        ; code = column x 32 + row x 4 + 3
        ash #-5,r0
        bic #0FFF8,r0
        add #'0',r0
        jsr pc,DrawChar
        jsr pc,DrawText         ; "  ROW "
        mov @#LastKey,r0
        ash #-2,r0
        bic #0FFF8,r0
        add #'0',r0
        jsr pc,DrawChar
        mov #2,r1
        add #2,r2
        jsr pc,DrawText         ; "PRESSES "
        mov @#Presses,r0
        jsr pc,DrawHex4
        wait                    ; until the next interrupt
        br Idle

; r0: the code of the key held now, 0 when none. Writing the transfer register starts a
; transfer that fetches the code into the interface's buffer; reading the data register
; yields it; reading the transfer register ends the transfer.
ReadKey:
        mov #CtlKeys,@#SerCtl
        clr @#SerXfer
        mov @#SerData,r0
        tst @#SerXfer
        rts pc

KeyPressed:
        mov r0,-(sp)
        inc @#Presses
        jsr pc,ReadKey
        tst r0
        beq KeyGone             ; let go already
        mov r0,@#LastKey
KeyGone:
        mov (sp)+,r0
        rti

Tick:   rti                     ; only wakes the main loop

TitleText:
        .byte 'K'+80,'E'+80,'Y'+80,'S'+80,0     ; bit 7: drawn inverted
Labels: .asciz "HELD  "
        .asciz "LAST  "
        .asciz "COLUMN "
        .asciz "  ROW "
        .asciz "PRESSES "
        .even

        .include "lib/text.s"
