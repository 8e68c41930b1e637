; sketch.s: drawing with the arrow keys. A pen moves one dot at a time and leaves a trail while
; it is down; the space bar lifts and lowers it; the first function key (host F6) clears the
; picture. The pen's dot blinks, driven by the clock's periodic interrupt (vector 40) every
; 250 ms.
;
; Everything happens in the two interrupt handlers; the main loop only waits. Neither handler
; can interrupt the other: both run with the priority bit set from their vectors.

        .radix 16

MapCtl   = 0E81A
LcdStart = 0E800
SerData  = 0E810
SerCtl   = 0E814
SerXfer  = 0E816
RtcA     = 0EA14
RtcB     = 0EA16
RtcC     = 0EA18

CtlKeys  = 22           ; device 2, the keyboard; the transfer interrupt masked
KeyUp    = 3B           ; key codes: column x 32 + row x 4 + 3
KeyLeft  = 5B
KeyRight = 0BB
KeyDown  = 3F
KeySpace = 7F
KeyF1    = 1B

Screen   = 200
StackTop = 4000
PenX     = 600          ; 0..119
PenY     = 602          ; 0..63
PenDown  = 604          ; 0FFFF: the pen draws; 0: it is lifted (COM turns one into the other)
Under    = 606          ; the pen's dot as the picture has it, 0 or 1 (the pen shows over it)
Shown    = 608          ; the pen's dot as shown now

        .org 0F600
        mov #0A00,@#MapCtl
        jmp @#Start

        .org 8000
Start:  mov #StackTop,sp
        mov #Screen,@#LcdStart
        mov #KeyPressed,@#0C8
        mov #80,@#0CA
        mov #Blink,@#40
        mov #80,@#42
        mov #CtlKeys,@#SerCtl
        mov #1C,@#RtcA          ; A = 0E: a periodic tick every 250 ms (written doubled)
        mov #18,@#RtcB          ; B = 0C: binary; each periodic tick requests vector 40
        tst @#RtcC
        jsr pc,NewPicture
        mtps #0
Idle:   wait
        br Idle

; A clear picture with a frame, the pen down in the middle.
NewPicture:
        jsr pc,ClearScreen
        clr r1                  ; the frame: top and bottom rows ...
        clr r2
Frame:  jsr pc,SetDot
        mov #3F,r2
        jsr pc,SetDot
        clr r2
        inc r1
        cmp r1,#120.
        blo Frame
        clr r1                  ; ... and the left and right columns
Sides:  jsr pc,SetDot
        mov #119.,r1
        jsr pc,SetDot
        clr r1
        inc r2
        cmp r2,#64.
        blo Sides
        mov #Title,r5
        mov #7,r1
        clr r2
        jsr pc,DrawText
        mov #60.,@#PenX
        mov #32.,@#PenY
        mov #-1,@#PenDown
        mov #1,@#Under
        clr @#Shown
        rts pc

KeyPressed:
        mov r0,-(sp)
        mov r1,-(sp)
        mov r2,-(sp)
        mov r3,-(sp)
        mov r4,-(sp)
        mov r5,-(sp)
        mov #CtlKeys,@#SerCtl   ; fetch the held key's code
        clr @#SerXfer
        mov @#SerData,r0
        tst @#SerXfer
        cmp r0,#KeyF1
        bne NotF1
        jsr pc,NewPicture
        br KeyDone
NotF1:  cmp r0,#KeySpace
        bne NotSpace
        com @#PenDown
        beq KeyDone
        mov #1,@#Under          ; lowered: the pen inks its dot
        br KeyDone
NotSpace:
        mov @#PenX,r1
        mov @#PenY,r2
        cmp r0,#KeyLeft
        bne NotLeft
        dec r1
NotLeft:
        cmp r0,#KeyRight
        bne NotRight
        inc r1
NotRight:
        cmp r0,#KeyUp
        bne NotUp
        dec r2
NotUp:  cmp r0,#KeyDown
        bne NotDown
        inc r2
NotDown:
        cmp r1,#120.            ; off the screen (below 0 is far above, unsigned): stay
        bhis KeyDone
        cmp r2,#64.
        bhis KeyDone
        mov r1,-(sp)            ; leave the old dot as the picture has it
        mov r2,-(sp)
        mov @#PenX,r1
        mov @#PenY,r2
        mov @#Under,r0
        jsr pc,PutDot
        mov (sp)+,r2
        mov (sp)+,r1
        mov r1,@#PenX           ; take the new one: inked if the pen is down, else as it is
        mov r2,@#PenY
        mov #1,@#Under
        tst @#PenDown
        bne Inked
        jsr pc,DotAt
        bitb r4,(r3)
        bne Inked
        clr @#Under
Inked:  mov #1,r0               ; shown dark at once
        jsr pc,PutDot
KeyDone:
        mov (sp)+,r5
        mov (sp)+,r4
        mov (sp)+,r3
        mov (sp)+,r2
        mov (sp)+,r1
        mov (sp)+,r0
        rti

; The pen's dot changes between dark and light.
Blink:  mov r0,-(sp)
        mov r1,-(sp)
        mov r2,-(sp)
        mov r3,-(sp)
        mov r4,-(sp)
        mov @#PenX,r1
        mov @#PenY,r2
        mov @#Shown,r0
        com r0
        bic #0FFFE,r0
        jsr pc,PutDot
        mov (sp)+,r4
        mov (sp)+,r3
        mov (sp)+,r2
        mov (sp)+,r1
        mov (sp)+,r0
        rti

; r1: x (0..119), r2: y (0..63). r3 the dot's display byte, r4 its bit. Row y of the top half
; (y below 32) starts at offset 30 y, of the bottom half at offset 30 (y - 32) + 1; dot x is in
; the byte two offsets on for every 8 dots, at bit 7 - x mod 8.
DotAt:  mov r2,r3
        bic #0FFE0,r3           ; y mod 32
        mul #30.,r3
        bit #20,r2
        beq DotTop
        inc r3
DotTop: mov r1,r4
        ash #-3,r4
        asl r4
        add r4,r3
        add #Screen,r3
        mov r1,r4
        bic #0FFF8,r4
        movb DotBits(r4),r4
        rts pc

; The dot at r1, r2 dark. Keeps r1, r2.
SetDot: mov r0,-(sp)
        mov #1,r0
        jsr pc,PutDot
        mov (sp)+,r0
        rts pc

; The dot at r1, r2 dark when r0 is 1, light when 0; remembered in Shown. Changes r3, r4.
PutDot: jsr pc,DotAt
        mov r0,@#Shown
        beq PutLight
        bisb r4,(r3)
        rts pc
PutLight:
        bicb r4,(r3)
        rts pc

DotBits:
        .byte 80,40,20,10,8,4,2,1
Title:  .asciz "SKETCH"
        .even

        .include "lib/text.s"
