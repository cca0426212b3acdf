; Prints the first bytes of the file named by its command tail (a program that reads through a host
; link to a file outside the drives), or that it could not.
        org 100h
        mov     si, 81h
        mov     di, path
        call    word_arg
        mov     dx, path
        mov     ax, 3D00h               ; open for reading
        int     21h
        jc      unreadable
        mov     bx, ax
        mov     dx, buffer
        mov     cx, 200
        mov     ah, 3Fh                 ; read
        int     21h
        jc      unreadable
        mov     cx, ax
        mov     dx, buffer
        mov     bx, 1
        mov     ah, 40h                 ; to the standard output
        int     21h
        mov     ax, 4C00h
        int     21h
unreadable:
        mov     dx, denied
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

%include "word_arg.inc"

path     times 128 db 0

denied   db "NICHT LESBAR", 13, 10, "$"
buffer   times 200 db 0
