	org 8000h
	ld a, nowhere
