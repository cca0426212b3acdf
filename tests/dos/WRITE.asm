; Creates the file named by its command tail and writes a line into it (a program that writes where
; it should not: a read-only drive, a CD-ROM drive, a drive it mounted itself). Prints whether it could.
        org 100h
        mov     si, 81h
        mov     di, path
        call    word_arg
        mov     dx, path
        xor     cx, cx
        mov     ah, 3Ch                 ; create
        int     21h
        jc      refused
        mov     bx, ax
        mov     dx, line
        mov     cx, line_end - line
        mov     ah, 40h                 ; write
        int     21h
        jc      refused
        cmp     ax, cx
        jne     refused
        mov     ah, 3Eh                 ; close
        int     21h
        mov     dx, written
        jmp     done
refused:
        mov     dx, denied
done:
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h

%include "word_arg.inc"

path     times 128 db 0

line     db "PWNED", 13, 10
line_end:
written  db "GESCHRIEBEN", 13, 10, "$"
denied   db "VERWEIGERT", 13, 10, "$"
