	org 8000h
	0100h
	ret
