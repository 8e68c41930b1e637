; clock.s: the date and the time from the real-time clock, redrawn at each of its seconds.
;
; The clock counts in binary here (register B bit 2, as it is after a reset) and is set from the
; host's local time at every machine reset. Its registers are bytes that the processor reads
; and writes as words worth twice their value: each is shifted right once after reading and
; given doubled. The update interrupt (register B bit 4) comes once a second through vector
; 0C0.

        .radix 16

MapCtl   = 0E81A
LcdStart = 0E800
RtcSec   = 0EA00        ; register i is the word at 0EA00 + 2 i
RtcMin   = 0EA04
RtcHour  = 0EA08
RtcDow   = 0EA0C        ; 1 Monday .. 7 Sunday
RtcDay   = 0EA0E
RtcMonth = 0EA10
RtcYear  = 0EA12        ; two digits
RtcA     = 0EA14
RtcB     = 0EA16
RtcC     = 0EA18        ; the flags: reading them clears them

Screen   = 200
StackTop = 4000
Ticked   = 600          ; set by the clock's interrupt

        .org 0F600
        mov #0A00,@#MapCtl
        jmp @#Start

        .org 8000
Start:  mov #StackTop,sp
        mov #Screen,@#LcdStart
        mov #Second,@#0C0
        mov #80,@#0C2
        mov #40,@#RtcA          ; A = 20: no periodic ticks (rate 0)
        mov #28,@#RtcB          ; B = 14: binary counting, update interrupt on
        tst @#RtcC              ; a clock access: the write to B takes effect, old flags go
        jsr pc,ClearScreen
        mov #3,r1
        mov #1,r2
        mov #TitleText,r5
        jsr pc,DrawText
        jsr pc,ShowTime
        mtps #0

Idle:   mtps #80                ; test and wait with requests held back, so that none comes
        tst @#Ticked            ; between the test and the WAIT; a held-back request still
        bne Redraw              ; ends the WAIT
        wait
        mtps #0                 ; the request is taken here
        br Idle
Redraw: clr @#Ticked
        mtps #0
        jsr pc,ShowTime
        br Idle

Second: tst @#RtcC              ; acknowledge: the flags are cleared
        inc @#Ticked
        rti

; "20YY-MM-DD DDD" on row 3, "HH:MM:SS" on row 4.
ShowTime:
        mov #3,r1
        mov #3,r2
        mov #'2',r0
        jsr pc,DrawChar
        mov #'0',r0
        jsr pc,DrawChar
        mov @#RtcYear,r0
        jsr pc,DrawRegister
        mov #'-',r0
        jsr pc,DrawChar
        mov @#RtcMonth,r0
        jsr pc,DrawRegister
        mov #'-',r0
        jsr pc,DrawChar
        mov @#RtcDay,r0
        jsr pc,DrawRegister
        inc r1
        mov @#RtcDow,r0
        asr r0
        dec r0
        bic #0FFF8,r0
        asl r0
        asl r0                  ; four bytes a name
        add #DayNames,r0
        mov r0,r5
        jsr pc,DrawText
        mov #6,r1
        mov #4,r2
        mov @#RtcHour,r0
        jsr pc,DrawRegister
        mov #':',r0
        jsr pc,DrawChar
        mov @#RtcMin,r0
        jsr pc,DrawRegister
        mov #':',r0
        jsr pc,DrawChar
        mov @#RtcSec,r0
; r0: a clock register as read, drawn as two decimal digits.
DrawRegister:
        asr r0
        jmp @#DrawDec2

TitleText:
        .asciz "REAL-TIME CLOCK"
DayNames:
        .asciz "MON"
        .asciz "TUE"
        .asciz "WED"
        .asciz "THU"
        .asciz "FRI"
        .asciz "SAT"
        .asciz "SUN"
        .asciz "   "
        .even

        .include "lib/text.s"
