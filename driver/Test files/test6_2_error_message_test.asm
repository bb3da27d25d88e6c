	org 8000h
	ld a, 1 / 0
