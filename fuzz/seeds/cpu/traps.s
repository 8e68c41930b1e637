; Every trap the processor enters, and halt mode: each handler counts in R5 and returns.
; header: pc=0100 sp=0F00 psw=0000 steps=0FFF
        .org 0
        .word 0, 0
        .word Illegal, 0        ; 04: JMP to a register, HALT's PC and PSW
        .word Reserved, 0       ; 08: reserved instructions
        .word Traced, 0         ; 0C: trace and BPT
        .word Iot, 0            ; 10
        .word 0, 0
        .word Emt, 0            ; 18
        .word Trap, 0           ; 1C
        .org 100
Start:  emt 12
        trap 0FF
        iot
        bpt
        mfpi r0                 ; reserved here
        spl 3                   ; reserved too
        jmp r1                  ; illegal
        mov #Traced1,-(sp)      ; T set by RTT: no trace after it
        mov #10,-(sp)
        rtt
Traced1:
        nop                     ; traced
        mov #Traced2,-(sp)
        mov #10,-(sp)
        rti
Traced2:
        nop
        clr -(sp)
        mov #Halted,-(sp)
        rti
Halted: halt                    ; enters halt mode through 04, 06
        br Start
Illegal:
        rcpc                    ; in halt mode after HALT
        rcps
        mov #Resume,r0
        wcpc
        mov #0,r0
        wcps
        go
Resume: inc r5
        rti
Reserved:
Traced:
Iot:
Emt:
Trap:   inc r5
        rti
