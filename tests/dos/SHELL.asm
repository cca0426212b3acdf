; Runs its command tail in DOSBox's own shell (Z:\COMMAND.COM /C ...): a program that tries the
; emulator's commands, such as MOUNT, IMGMOUNT and CONFIG, from inside the session.
        org 100h
        mov     sp, stack_top
        mov     bx, 1000h               ; keep 64 KB, free the rest for the shell
        mov     ah, 4Ah
        int     21h
        ; " /C" and the tail, with its CR
        mov     si, 81h
        mov     di, tail + 4
        xor     cx, cx
        mov     cl, [80h]
        add     cl, 4
        mov     [tail], cl
        sub     cl, 4
        inc     cx                      ; the CR too
        rep     movsb
        mov     [block + 4], cs
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     dx, shell
        mov     bx, block
        mov     ax, 4B00h
        int     21h
        mov     ax, 4C00h
        int     21h

shell    db "Z:\COMMAND.COM", 0
block    dw 0, tail, 0, 5Ch, 0, 6Ch, 0
tail     db 0, " /C "
         times 130 db 0
         times 256 db 0
stack_top:
