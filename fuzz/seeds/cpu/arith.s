; The extended instructions and the flag-heavy data instructions over a few edge values.
; header: pc=0100 sp=0F00 psw=0000 steps=0FFF
        .org 100
Start:  mov #Values,r4
        mov #6,r3
Loop:   mov (r4)+,r0
        mov r0,r1
        mul #7FFF,r0
        mov (r4),r2
        div r2,r0               ; by zero and overflowing among them
        ash #-3,r1
        ash #15.,r1
        ashc r2,r0
        xor r1,r2
        sxt r2
        neg r1
        adc r1
        sbc r2
        asl r1
        ror r2
        swab r1
        movb r1,r2
        incb r2
        decb r2
        negb r2
        comb r2
        bitb #80,r2
        bicb #0F,r2
        bisb #70,r2
        cmpb r1,r2
        sob r3,Loop
        mark 0
        br Start
Values: .word 0, 1, 7FFF, 8000, 0FFFF, 0FFFE, 2, 0
