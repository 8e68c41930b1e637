; Addressing through PC and SP at their edges: an odd stack, pushes into the I/O page and
; ROM, every mode on PC, MFPS and MTPS, and the halt-mode transfers of R5.
; header: pc=0100 sp=0F01 psw=0100 steps=0FFF mapctl=0600
        .org 100
Start:  mov r0,-(sp)            ; odd SP
        mov (sp)+,r1
        mov #0E812,sp
        mov r0,-(sp)            ; a push into the serial interface
        mov #0FEFE,sp
        mov r0,-(sp)            ; into ROM: dropped
        mov #0F00,sp
        mov @#Data,r0
        mov Data,r1
        mov @Pointer,r2
        mov #Data,r5
        mfus                    ; R0 from (R5)+, in halt mode
        mtus                    ; R0 to -(R5)
        rsel
        mfps r3
        mfps -(sp)
        mtps (sp)+
        mtps #0E0
        jsr r5,Sub
        .word 1234
        br Start
Sub:    mov (r5)+,r4
        rts r5
Pointer: .word Data
Data:   .word 0FFFF
