; comment at the start of a line
	org 9000h		; comment after a directive
	ld a, 1 : ld b, 2	; two statements and a comment
;;;; several semicolons
	nop;no blank before the comment
	ret
