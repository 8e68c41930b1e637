; count.s: counts in R0 and stores the count at 0x0200, where the display starts
        .org 0F600              ; the reset address: RAM up to 7FFF and the ROM from 8000 on
        mov #0A00,@#0E81A
        jmp @#start
        .org 8000
start:  mov #stack,sp
        mov #count,@#0E800      ; the count's bits are the top left dots
        clr r0
loop:   inc r0
        mov r0,@#count
        br loop
count   = 200
stack   = 1000
