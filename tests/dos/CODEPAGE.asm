; Prints the active code page (INT 21h AX=6601h): 437 unless a keyboard layout loaded another.
        org 100h
        mov ax, 6601h
        int 21h
        mov ax, bx
        call printdec
        mov ax, 4C00h
        int 21h
; prints AX as decimal and CR LF
printdec:
        mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .div
.out:   pop dx
        add dl, '0'
        mov ah, 02h
        int 21h
        loop .out
        mov dl, 13
        int 21h
        mov dl, 10
        int 21h
        ret
