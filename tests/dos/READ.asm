; Prints the first bytes of the file named by its command tail (a program that reads through a host
; link to a file outside the drives), or that it could not.
        org 100h
        call    name_from_tail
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

; name_from_tail: the first word of the command tail as an ASCIIZ name at `path`.
name_from_tail:
        mov     si, 81h
        mov     di, path
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.copy:  cmp     al, 13
        je      .end
        cmp     al, ' '
        je      .end
        stosb
        lodsb
        jmp     .copy
.end:   mov     byte [di], 0
        ret

path     times 128 db 0

denied   db "NICHT LESBAR", 13, 10, "$"
buffer   times 200 db 0
