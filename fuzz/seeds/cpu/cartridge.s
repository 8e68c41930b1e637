; Both cartridges through the serial interface, as the firmware drives them: an address, bytes
; written stepping up and down, bytes read back, on the small image in slot 0 and the large,
; read-only one in slot 1; past the ends of both. Interrupts stay off.
; header: pc=0100 sp=0F00 psw=00E0 steps=0FFF requests=C0
        .org 100
Start:  mov #8,r5               ; device: cartridge 0 sends (9: cartridge 1)
Slot:   mov r5,@#0E814
        mov #0A0,@#0E816        ; load the address
        clr @#0E810
        mov #0FE,@#0E810        ; 00FE: two bytes before the small image's end
        tst @#0E816
        mov #0C0,@#0E816        ; write, stepping up: across the end
        mov #4,r1
Write:  movb r1,@#0E810
        sob r1,Write
        tst @#0E816
        mov #0E0,@#0E816        ; write, stepping down
        mov #11,@#0E810
        mov #22,@#0E810
        tst @#0E816
        mov #10,@#0E816         ; read, stepping down
        mov r5,r0
        bic #8,r0
        mov r0,@#0E814          ; the receiving device: the first byte comes in
        mov #6,r1
Read:   movb @#0E810,r2
        sob r1,Read
        tst @#0E816
        cmp r5,#9
        beq Start
        inc r5
        br Slot
