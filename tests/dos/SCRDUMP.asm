; Writes the 80x25 text screen into the file named on the command line, a line of 80 characters and CR LF
; per row.
        org 100h
        mov si, 81h
skip:   lodsb
        cmp al, ' '
        je skip
        lea dx, [si-1]
name:   cmp al, ' '
        jbe named
        lodsb
        jmp name
named:  mov byte [si-1], 0
        mov ah, 3Ch             ; create the file
        xor cx, cx
        int 21h
        jc quit
        mov bx, ax
        mov ax, 0B800h          ; colour text memory, or monochrome in mode 7
        push ds
        mov cx, 40h
        mov ds, cx
        cmp byte [49h], 7
        pop ds
        jne colour
        mov ax, 0B000h
colour: mov es, ax
        xor si, si
        mov bp, 25
row:    mov di, line
        mov cx, 80
char:   mov al, [es:si]
        mov [di], al
        add si, 2
        inc di
        loop char
        mov word [di], 0A0Dh
        mov dx, line
        mov cx, 82
        mov ah, 40h             ; write the row
        int 21h
        dec bp
        jnz row
        mov ah, 3Eh
        int 21h
quit:   mov ax, 4C00h
        int 21h
line:
