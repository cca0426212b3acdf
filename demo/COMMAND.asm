; C:\COMMAND.COM of the built-in drive C: the machine's own shell goes by this name, and DOS sees it too.
; Run in a DOS session (a medium's batch file that calls COMMAND from C:\, or from a PATH through C:\),
; it hands its command tail to DOSBox's shell, Z:\COMMAND.COM, and ends with that shell's exit code.
; Where there is no such shell it says what it is and ends with 1.
; Assembled with nasm -f bin into demo/C/COMMAND.COM; the tests check that the two agree.
        org 100h
        mov     sp, stack_top
        mov     bx, (program_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah                 ; keep only this program: the rest is the shell's
        int     21h
        mov     [block + 4], cs         ; the command tail (PSP:80h) and the two FCBs, as given to us
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     dx, shell
        mov     bx, block
        mov     ax, 4B00h
        int     21h
        mov     bx, cs                  ; DOS 2 leaves only CS:IP after EXEC
        mov     ss, bx
        mov     sp, stack_top
        mov     ds, bx
        jc      no_shell
        mov     ah, 4Dh                 ; the shell's exit code, in AL
        int     21h
        mov     ah, 4Ch
        int     21h
no_shell:
        mov     dx, what
        mov     ah, 9
        int     21h
        mov     ax, 4C01h
        int     21h

shell    db "Z:\COMMAND.COM", 0
what     db "Lumiroad PC: der Befehlsinterpreter C:\COMMAND.COM", 13, 10, "$"
block    dw 0, 80h, 0, 5Ch, 0, 6Ch, 0
stack_top   equ $ + 256             ; the stack, after the file's bytes
program_end equ stack_top
