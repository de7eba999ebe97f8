; A game-like loop: frame interrupt in mode 1, keyboard polled, the video
; processor kept busy (fills, moves, 80 columns) and polled for its busy
; bit, a sound bit toggled, block moves, the refresh register read, and the
; cassette write trap, which holds the processor still at real tape speed.
frames  equ 0x4000
keys    equ 0x4001
colour  equ 0x4002
        org 0
        di
        ld sp, 0x7F00
        im 1
        xor a
        ld (frames), a
        ld (colour), a
        jp start
        org 0x38
irq:    push af
        push hl
        ld hl, frames
        inc (hl)
        in a, (0x80)
        ld l, a
        in a, (0x81)
        and l
        ld (keys), a
        pop hl
        pop af
        ei
        reti
        org 0x66
        retn
start:  ei
main:   ld a, (frames)          ; 40 or 80 columns, by the frame count
        and 0x40
        jr z, m40
        ld a, 0xC0
m40:    ld b, a                 ; TGS
        ld c, 0x81
        call setreg
        ld b, 0x07              ; PAT: rows shown, flash on
        ld a, (frames)
        and 0x80
        or b
        or 0x40
        ld b, a
        ld c, 0x83
        call setreg
        ld a, (keys)            ; a key held changes the colour
        cp 0xFF
        jr z, nokey
        ld hl, colour
        inc (hl)
nokey:  ld a, (colour)
        and 7
        ld b, a
        ld c, 0x82              ; MAT: margin colour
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
        ld a, (frames)
        and 0x3F
        add a, 0x20
        out (0xCF), a
        ld a, 0x22
        out (0x8F), a
        ld a, (colour)
        out (0xCF), a
        ld a, 0x23
        out (0x8F), a
        ld a, r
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
        ld b, 40                ; characters one by one, busy polled each time
chars:  ld a, 0x21
        out (0x8F), a
        ld a, b
        add a, 0x40
        out (0xCF), a
        ld a, 0x28
        out (0x8F), a
        ld a, 0x01
        out (0xCF), a
        call wait
        djnz chars
        ld a, (frames)          ; a sound bit that follows the frame count
        and 1
        out (0xAF), a
        ld a, (frames)          ; now and then a byte to tape (the test
        and 3                   ; puts a RET after the trap)
        call z, 0x3AA9
        ld hl, 0x4100           ; a block move in RAM
        ld de, 0x4200
        ld bc, 0x0100
        ldir
        ld a, (keys)
        cp 0xFF
        jp nz, main
        halt                    ; no key: wait for the next frame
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
; Polls the busy bit of the status, reading the keyboard meanwhile.
wait:   ld a, 0x20
        out (0x8F), a
wloop:  in a, (0x82)
        in a, (0xCF)
        rla
        jr c, wloop
        ret
