; Puts terminal command sequences (ESC [ 2 J, ESC [ 31 m) into the text screen itself, as a program's
; screen may hold them, on row 10: there 1Bh is a glyph (an arrow), never a command.
        org 100h
        mov ax, 0B800h
        mov es, ax
        mov di, 10 * 160
        mov si, text
        mov ah, 07h
.next:  lodsb
        test al, al
        jz .done
        stosw
        jmp .next
.done:  mov ax, 4C00h
        int 21h
text    db 1Bh, "[2J", 1Bh, "[31mROT AUS DOS", 0
