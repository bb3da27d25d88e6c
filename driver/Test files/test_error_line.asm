; The undefined symbol on line 3 is the error.
	org 8000h
	ld b, missing
	ret
