; The devices: memory map, display start, keyboard, a cartridge command to an empty slot, the
; clock's registers and its interrupts, then WAIT for them.
; header: pc=0100 sp=0F00 psw=0000 steps=0FFF events=3F interval=40 key=05
        .org 0
        .word 0, 0
        .org 40
        .word Tick, 0           ; 40: the clock's periodic tick
        .org 0C0
        .word Tick, 0           ; C0: the clock
        .word Tick, 0           ; C4: the serial interface
        .word Key, 0            ; C8: a key
        .org 100
Start:  mov #0A00,@#0E81A       ; RAM up to 7FFF, ROM from 8000
        mov #0200,@#0E81C       ; ROM also at E000
        mov #200,@#0E800        ; display start
        mov #2,@#0E814          ; keyboard
        clr @#0E816             ; a transfer: the key code
        mov @#0E810,r0
        tst @#0E816
        mov #8,@#0E814          ; cartridge 0 sends
        mov #0A0,@#0E816        ; load address
        mov #12,@#0E810
        clr @#0E814             ; cartridge 0 receives
        mov @#0E810,r1
        tst @#0E816
        mov #2F,@#0EA14         ; clock: fastest periodic rate
        mov #4C,@#0EA16         ; periodic interrupt and Irq40, binary
        tst @#0EA18             ; register C
        tst @#0EA1A             ; register D
        mov @#0EA00,r2          ; seconds
        inc @#0E812             ; read and write of a device register
        mtps #0
Idle:   wait
        br Idle
Tick:   inc r4
        tst @#0EA18
        rti
Key:    mov #2,@#0E814
        clr @#0E816
        mov @#0E810,r3
        rti
