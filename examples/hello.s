; hello.s: a greeting in two lines, one in each half of the screen.
;
; The smallest program that shows text: the reset entry opens the memory map, then the program
; sets a stack and the display start, clears its display memory and draws. The drawing itself
; is in lib/text.s. Assemble and run it with
;     ravo-asm hello.s -o rom.bin --range 8000:FEFF
; and ravo or ravo-run in a folder holding that rom.bin.

        .radix 16

MapCtl   = 0E81A        ; memory map
LcdStart = 0E800        ; display start address
Screen   = 200          ; our 960 bytes of display memory, 0200..05BF
StackTop = 4000         ; the end of the smallest RAM; the stack grows down from here

; The processor starts at 0F600, where only the ROM window 0EC00..0FDFF can be read. Open RAM
; up to 7FFF and the ROM from 8000 on, and go there.
        .org 0F600
        mov #0A00,@#MapCtl
        jmp @#Start

        .org 8000
Start:  mov #StackTop,sp
        mov #Screen,@#LcdStart
        jsr pc,ClearScreen
        mov #4,r1               ; column 4, row 3: the last row of the top half
        mov #3,r2
        mov #Hello,r5
        jsr pc,DrawText
        mov #7,r1               ; column 7, row 4: the first row of the bottom half
        mov #4,r2
        mov #Privet,r5
        jsr pc,DrawText
; Nothing more to do. No interrupt is enabled (the priority bit stays set from the reset), so
; WAIT ends only when a request is raised, and the loop waits again.
Done:   wait
        br Done

Hello:  .asciz "HELLO, RAVO!"
Privet: .byte 70,72,69,77,65,74,0       ; the Cyrillic letters of "privet"
        .even

        .include "lib/text.s"
