; Keeps the video processor busy, without interrupts: fills of the whole
; page, moves of 1 280 positions, characters written one by one, 40 and 80
; columns by turns, the busy bit polled after every command.
; Loaded at 0x7000 and started there (bench/machine_bench.sh).
        org 0x7000
        di
        ld sp, 0x7F00
        ld ix, 0                ; loop count
main:   inc ix
        ld a, ixl               ; 40 or 80 columns, every 16 loops
        and 0x10
        jr z, m40
        ld a, 0xC0
m40:    ld b, a                 ; TGS
        ld c, 0x81
        call setreg
        ld b, 0x47              ; PAT: rows shown, flash on
        ld c, 0x83
        call setreg
        ld a, ixl               ; MAT: margin colour
        and 7
        ld b, a
        ld c, 0x82
        call setreg
        ld b, 0x13              ; DOR
        ld c, 0x84
        call setreg
        ld b, 0x08              ; ROR
        ld c, 0x87
        call setreg
        ld a, 0x26              ; main pointer: row 8, column 0
        out (0x8F), a
        ld a, 8
        out (0xCF), a
        ld a, 0x27
        out (0x8F), a
        xor a
        out (0xCF), a
        ld a, 0x21              ; R1-R3: the character and its attributes
        out (0x8F), a
        ld a, ixl
        and 0x3F
        add a, 0x20
        out (0xCF), a
        ld a, 0x22
        out (0x8F), a
        ld a, ixl
        out (0xCF), a
        ld a, 0x23
        out (0x8F), a
        ld a, ixh
        out (0xCF), a
        ld a, 0x28              ; fill
        out (0x8F), a
        ld a, 0x05
        out (0xCF), a
        call wait
        ld a, 0x24              ; auxiliary pointer: row 12, column 3
        out (0x8F), a
        ld a, 12
        out (0xCF), a
        ld a, 0x25
        out (0x8F), a
        ld a, 3
        out (0xCF), a
        ld a, 0x28              ; move main to auxiliary, 3 bytes
        out (0x8F), a
        ld a, 0xF5
        out (0xCF), a
        call wait
        ld b, 200               ; characters one by one
chars:  ld a, 0x21
        out (0x8F), a
        ld a, b
        out (0xCF), a
        ld a, 0x28
        out (0x8F), a
        ld a, 0x01
        out (0xCF), a
        call wait
        djnz chars
        jp main
; Indirect register: R1 = b, then command c.
setreg: ld a, 0x21
        out (0x8F), a
        ld a, b
        out (0xCF), a
        ld a, 0x28
        out (0x8F), a
        ld a, c
        out (0xCF), a
; Polls the busy bit of the status.
wait:   ld a, 0x20
        out (0x8F), a
wloop:  in a, (0xCF)
        rla
        jr c, wloop
        ret
