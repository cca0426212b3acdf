; Prints NAME=VALUE for the environment variable named on the command line (SHOWVAR X), or NAME= when
; it is not set.
        org 100h
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        dec si
        mov [name], si
        xor cx, cx              ; the name's length
.len:   mov al, [si]
        cmp al, ' '
        jbe .named
        inc si
        inc cx
        jmp .len
.named: mov [namelen], cx
        mov es, [2Ch]           ; the environment segment
        xor di, di
.var:   cmp byte [es:di], 0     ; the end of the environment
        je .none
        mov si, [name]
        mov cx, [namelen]
        mov bx, di
        repe cmpsb
        jne .next
        cmp byte [es:di], '='
        je .print
.next:  mov di, bx
.skipv: cmp byte [es:di], 0
        je .past
        inc di
        jmp .skipv
.past:  inc di
        jmp .var
.print: mov di, bx              ; print NAME=VALUE as the environment holds it
.char:  mov dl, [es:di]
        test dl, dl
        jz .eol
        mov ah, 02h
        int 21h
        inc di
        jmp .char
.none:  mov si, [name]          ; print NAME=
        mov cx, [namelen]
.nch:   jcxz .eq
        mov dl, [si]
        mov ah, 02h
        int 21h
        inc si
        dec cx
        jmp .nch
.eq:    mov dl, '='
        mov ah, 02h
        int 21h
.eol:   mov dl, 13
        mov ah, 02h
        int 21h
        mov dl, 10
        int 21h
        mov ax, 4C00h
        int 21h
name    dw 0
namelen dw 0
