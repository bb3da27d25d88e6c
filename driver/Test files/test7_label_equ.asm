value	equ 5
	org 8000h
start:	ld a, value
	ld hl, data
	jp start
data:	defb 1, 2, 3
