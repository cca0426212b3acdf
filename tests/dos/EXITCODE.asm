; Ends with the errorlevel given as a decimal number on its command line (EXITCODE 3), after printing it.
        org 100h
        mov si, 81h
        xor bx, bx              ; the number so far
.skip:  lodsb
        cmp al, ' '
        je .skip
.digit: cmp al, '0'
        jb .done
        cmp al, '9'
        ja .done
        sub al, '0'
        mov cl, al
        mov al, bl
        mov dl, 10
        mul dl
        add al, cl
        mov bl, al
        lodsb
        jmp .digit
.done:  mov al, bl
        aam                     ; AH = tens, AL = units (for 0..99)
        add ax, 3030h
        mov [code], ah
        mov [code+1], al
        mov dx, text
        mov ah, 09h
        int 21h
        mov al, bl
        mov ah, 4Ch
        int 21h
text    db "ENDE MIT "
code    db "00", 13, 10, "$"
