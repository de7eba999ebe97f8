; SD-card probe: talks SPI to the card on port 0xF0 by bit-banging and keeps a
; transcript of every byte it receives, so a test can compare it byte for byte.
;
; Port 0xF0: bit 7 is the data line to the card, bit 1 the clock; bit 0 of a
; read is the card's data line. Each bit is put out with the clock low, the
; card's bit is read, then the clock rises and the card takes the bit.
;
; Memory:
;   5000  this program
;   5ffe  word: address one past the last transcript byte (written at the end)
;   6000  transcript: one byte per byte clocked, in order
;   7f00  top of the stack
;
; Sequence (bytes clocked, all received bytes logged):
;   10 x FF                       wake-up
;   CMD0, 8 x FF
;   CMD8 (01 AA), 8 x FF
;   CMD58, 8 x FF
;   CMD55, 8 x FF
;   ACMD41 (HCS), 8 x FF
;   CMD17 at 0, 520 x FF
;   CMD17 at 3072, 520 x FF
;   CMD18 at 3072, 1032 x FF      two blocks with their CRC bytes
;   CMD12, 8 x FF
;   CMD24 at 3072, 2 x FF, FF, FE, 512 pattern bytes, FF FF, 8 x FF
; The pattern byte k (0-511) is (k AND 0xFF) XOR (0x55 when k >= 256).

sd_port     equ 0F0h
data_bit    equ 80h
clock_bit   equ 02h
log_start   equ 6000h
log_end_ptr equ 5FFEh

            org 5000h

start:      di
            ld sp, 7F00h
            ld hl, log_start

            ld bc, 10
            call poll

            ld de, cmd0
            call command8
            ld de, cmd8
            call command8
            ld de, cmd58
            call command8
            ld de, cmd55
            call command8
            ld de, acmd41
            call command8

            ld de, cmd17_0
            call command
            ld bc, 520
            call poll

            ld de, cmd17_3072
            call command
            ld bc, 520
            call poll

            ld de, cmd18_3072
            call command
            ld bc, 1032
            call poll

            ld de, cmd12
            call command8

            ld de, cmd24_3072
            call command
            ld bc, 2
            call poll
            ld a, 0FFh
            call xfer
            ld a, 0FEh          ; data token
            call xfer
            ld de, 0            ; DE = k
pattern:    ld a, d
            or a
            ld a, e
            jr z, pattern_low
            xor 55h
pattern_low:
            call xfer
            inc de
            ld a, d
            cp 2
            jr nz, pattern
            ld a, 0FFh          ; CRC, not checked by the card
            call xfer
            ld a, 0FFh
            call xfer
            ld bc, 8
            call poll

            ld (log_end_ptr), hl
            halt
            jr $

; Sends the 6 command bytes at DE, then 8 bytes of FF.
command8:   call command
            ld bc, 8
            ; fall through

; Sends BC bytes of FF.
poll:       ld a, 0FFh
            call xfer
            dec bc
            ld a, b
            or c
            jr nz, poll
            ret

; Sends the 6 bytes at DE.
command:    push bc
            ld b, 6
command_next:
            ld a, (de)
            inc de
            call xfer
            djnz command_next
            pop bc
            ret

; Sends A, most significant bit first; the byte received goes to (HL), HL+1.
; Keeps BC and DE.
xfer:       push bc
            push de
            ld c, a
            ld b, 8
xfer_bit:   ld a, c
            and data_bit
            out (sd_port), a    ; data bit, clock low
            ld d, a
            in a, (sd_port)     ; card's bit, before the rising edge
            rra
            rl e
            ld a, d
            or clock_bit
            out (sd_port), a    ; rising edge: the card takes the bit
            sla c
            djnz xfer_bit
            ld (hl), e
            inc hl
            pop de
            pop bc
            ret

cmd0:       db 40h, 00h, 00h, 00h, 00h, 95h
cmd8:       db 48h, 00h, 00h, 01h, 0AAh, 87h
cmd58:      db 7Ah, 00h, 00h, 00h, 00h, 0FDh
cmd55:      db 77h, 00h, 00h, 00h, 00h, 65h
acmd41:     db 69h, 40h, 00h, 00h, 00h, 77h
cmd17_0:    db 51h, 00h, 00h, 00h, 00h, 01h
cmd17_3072: db 51h, 00h, 00h, 0Ch, 00h, 01h
cmd18_3072: db 52h, 00h, 00h, 0Ch, 00h, 01h
cmd12:      db 4Ch, 00h, 00h, 00h, 00h, 61h
cmd24_3072: db 58h, 00h, 00h, 0Ch, 00h, 01h
