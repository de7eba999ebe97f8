; TAVRIL open ROM: a stand-in for a missing BASIC ROM image.
;
; Assembled with pasmo (pasmo --bin openrom.asm openrom.bin) into a 16 384-byte
; image mapped at 0x0000-0x3FFF. It sets up the EF9345 for 40 columns (long
; code, white on blue inside a blue margin), clears the screen, prints the text
; block stored at TEXT_AREA on text rows 1-24 and then halts with interrupts on.
;
; The emulator fills the text block at run time (src/machine/open_firmware.cpp):
;   TEXT_AREA (0x2000), 1 024 bytes: Latin-1 text, lines separated by LF (0x0A),
;   the block ended by NUL (0x00); at most 24 lines of at most 40 characters.
;   Characters past column 40 and lines past the 24th are dropped here as well.
;   Bytes 0x80-0xFF are looked up in ACCENT_TABLE (0x1F00); a byte missing from
;   it, or a control byte, shows as '?'.
;
; Bytes that the machine overwrites in every BASIC image with its cassette
; patches (0x1E00-0x1E01, 0x3A81, 0x3AA9-0x3AAA, 0x3AF3-0x3AF4, 0x3B48-0x3B49)
; are left as fill: no code or data of this program lives there.

FILL            EQU 0FFh
STACK_TOP       EQU 8000h           ; RAM is 0x4000-0x7FFF on every model
ACCENT_TABLE    EQU 1F00h
TEXT_AREA       EQU 2000h
TEXT_SIZE       EQU 400h

EF_ADDR         EQU 8Fh             ; register address latch
EF_DATA         EQU 0CFh            ; register data

; EF9345 direct register addresses (0x28 = R0 with execute).
R0_EXEC         EQU 28h
R1              EQU 21h
R2              EQU 22h
R3              EQU 23h
R6              EQU 26h
R7              EQU 27h
STATUS          EQU 20h

; EF9345 commands.
CMD_WRITE_INC   EQU 01h             ; bytes 1-3 at MP = R1-R3, column + 1
CMD_FILL_PAGE   EQU 05h             ; 1 280 long-code writes with row carry
CMD_TGS         EQU 81h
CMD_MAT         EQU 82h
CMD_PAT         EQU 83h
CMD_DOR         EQU 84h
CMD_ROR         EQU 87h

; Display settings.
TGS_VALUE       EQU 00h             ; 40 columns, long code
MAT_VALUE       EQU 04h             ; blue margin, no cursor
PAT_VALUE       EQU 36h             ; rows 1-24 shown, no service row, every
                                    ; character shown (active-area marking)
DOR_VALUE       EQU 00h
ROR_VALUE       EQU 08h             ; row 1 shows physical row 8
COLOURS         EQU 74h             ; white on blue
FIRST_ROW       EQU 8               ; physical rows 8-31 are text rows 1-24
END_ROW         EQU 32
COLUMNS         EQU 40

                ORG 0000h
cold_start:
                di
                jp start

                DS 0033h - $, FILL
warm_start:                         ; the machine's program reset jumps here
                di
                jp start

                DS 0038h - $, FILL
frame_interrupt:                    ; IM 1
                ei
                reti

                DS 0066h - $, FILL
nmi:
                retn

                DS 0070h - $, FILL
start:
                di
                ld sp, STACK_TOP
                im 1
                call video_setup
                call clear_screen
                call print_text
                ei
idle:
                halt
                jr idle

; Waits until the EF9345 has finished its last command.
; Changes A.
ef_wait:
                ld a, STATUS
                out (EF_ADDR), a
ef_wait_loop:
                in a, (EF_DATA)
                rlca
                jr c, ef_wait_loop
                ret

; Writes E into the EF9345 register whose address is in D.
; Changes A.
ef_write:
                call ef_wait
                ld a, d
                out (EF_ADDR), a
                ld a, e
                out (EF_DATA), a
                ret

; Runs the EF9345 command in E.
; Changes A, D.
ef_command:
                ld d, R0_EXEC
                jr ef_write

; Writes E into the indirect register selected by the command in C.
; Changes A, D, E.
ef_indirect:
                ld d, R1
                call ef_write
                ld e, c
                jr ef_command

video_setup:
                ld hl, setup_table
video_setup_loop:
                ld c, (hl)
                inc hl
                ld a, c
                or a
                ret z
                ld e, (hl)
                inc hl
                call ef_indirect
                jr video_setup_loop

setup_table:    ; command, value; ended by 0
                DB CMD_TGS, TGS_VALUE
                DB CMD_MAT, MAT_VALUE
                DB CMD_PAT, PAT_VALUE
                DB CMD_DOR, DOR_VALUE
                DB CMD_ROR, ROR_VALUE
                DB 0

; Fills physical rows 0-1 and 8-31 with blank cells in the text colours.
clear_screen:
                ld d, R6
                ld e, 0
                call ef_write
                ld d, R7
                call ef_write
                ld d, R1
                ld e, ' '
                call ef_write
                ld d, R2
                ld e, 0
                call ef_write
                ld d, R3
                ld e, COLOURS
                call ef_write
                ld e, CMD_FILL_PAGE
                call ef_command
                jp ef_wait

; Moves the main pointer to column 0 of physical row C.
; Changes A, D, E.
set_row:
                ld d, R6
                ld e, c
                call ef_write
                ld d, R7
                ld e, 0
                jp ef_write

; Prints the text block. B counts the columns of the current line,
; C is the physical row, HL walks the text.
print_text:
                ld hl, TEXT_AREA
                ld c, FIRST_ROW
print_line:
                call set_row
                ld b, 0
print_next:
                ld a, (hl)
                inc hl
                or a
                ret z
                cp 0Ah
                jr z, print_newline
                ld e, a
                ld a, b
                cp COLUMNS
                jr nc, print_next   ; past the last column: dropped
                inc b
                ld a, e
                call put_char
                jr print_next
print_newline:
                inc c
                ld a, c
                cp END_ROW
                ret nc              ; past the last row
                jr print_line

; Writes the character A (Latin-1) at the main pointer and advances it.
; Keeps B, C and HL.
put_char:
                push hl
                ld e, 0             ; set 0: the alphanumeric ROM set
                cp 20h
                jr c, put_unknown
                cp 80h
                jr c, put_cell
                ld hl, ACCENT_TABLE
put_lookup:
                ld d, a
                ld a, (hl)
                or a
                jr z, put_unknown
                cp d
                jr z, put_found
                inc hl
                inc hl
                inc hl
                ld a, d
                jr put_lookup
put_found:
                inc hl
                ld e, (hl)          ; set and attributes byte
                inc hl
                ld a, (hl)          ; code in that set
                jr put_cell
put_unknown:
                ld e, 0
                ld a, '?'
put_cell:
                push de
                ld e, a
                ld d, R1
                call ef_write
                pop de
                ld d, R2
                call ef_write
                ld d, R3
                ld e, COLOURS
                call ef_write
                ld e, CMD_WRITE_INC
                call ef_command
                pop hl
                ret

identification:
                DB "TAVRIL open ROM", 0

                IF $ > 1E00h
                .ERROR code reaches the cassette patch at 0x1E00
                ENDIF

                DS ACCENT_TABLE - $, FILL
; Latin-1 code, long-code set byte, code in that set; ended by 0.
; Set 4 (0x40) is accented set 0: acute, grave, circumflex over the lower
; case letters 0x60-0x7F; set 6 (0x60) is accented set 2: diaeresis, cedilla.
; The code is 0x20 x mark + (letter - 0x60) within the set.
accent_table:
                DB 0E0h, 40h, 61h   ; a grave
                DB 0E2h, 40h, 21h   ; a circumflex
                DB 0E7h, 60h, 63h   ; c cedilla
                DB 0E8h, 40h, 65h   ; e grave
                DB 0E9h, 40h, 45h   ; e acute
                DB 0EAh, 40h, 25h   ; e circumflex
                DB 0EBh, 60h, 45h   ; e diaeresis
                DB 0EEh, 40h, 29h   ; i circumflex
                DB 0EFh, 60h, 49h   ; i diaeresis
                DB 0F4h, 40h, 2Fh   ; o circumflex
                DB 0F9h, 40h, 75h   ; u grave
                DB 0FBh, 40h, 35h   ; u circumflex
                DB 0FCh, 60h, 55h   ; u diaeresis
                DB 0

                DS TEXT_AREA - 16 - $, FILL
                DB "TAVRIL TEXT AREA"
text_area:      ; default text, replaced by the emulator
                DB "TAVRIL", 0Ah, 0Ah
                DB "Pas d'image de ROM BASIC.", 0Ah
                DB "No BASIC ROM image.", 0
                DS TEXT_AREA + TEXT_SIZE - $, 0
                DB 0                ; guard: the text always ends here

                IF $ > 3A81h
                .ERROR data reaches the cassette patches
                ENDIF

                DS 4000h - $, FILL
                END
