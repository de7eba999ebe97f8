; The debugger tests' program: each part gives one kind of breakpoint
; something to stop on. It runs from 4000h in RAM with interrupts off until
; the end, where the frame interrupt comes through mode 2.
data    equ 6000h
flag    equ 6001h
table   equ 50FFh

        org 4000h
start:  di
        ld sp, 7F00h
        ld a, 41h
        ld (data), a            ; a write of 41h at data
store_done:
        ld hl, data
        ld b, (hl)              ; a read of data
read_done:
        call outer              ; calls two deep
after_outer:
        ld a, 5
        out (10h), a            ; OUT 05h to port 10h
out_done:
        in a, (20h)             ; IN from port 20h
in_done:
        ld c, 0
loop:   inc c                   ; runs with C = 0, 1, 2, 3, 4
        ld a, c
        cp 5
        jr nz, loop
        ld a, table / 256
        ld i, a
        im 2
        ei
wait:   jr wait                 ; until the frame interrupt

outer:  call inner
outer_back:
        ld d, 1
        ret
inner:  ld e, 2
        ret

handler:
        ld a, 0AAh
        ld (flag), a
        ei
        reti

        org table
        dw handler
