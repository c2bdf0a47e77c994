/* Whether this machine's kernel itself runs 32-bit x86 programs: an INTO on
 * overflow must come back as the processor's overflow trap, exception number
 * 4, in the signal context. A user-mode emulator that runs 32-bit programs
 * through binfmt_misc gives no such number, so it answers no here. */
#define _GNU_SOURCE
#include <signal.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

static void on_fault(int sig, siginfo_t *info, void *context) {
    const ucontext_t *uc = context;
    (void)sig;
    (void)info;
    _exit(uc->uc_mcontext.gregs[REG_TRAPNO] == 4 ? 0 : 3);
}

int main(void) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &sa, 0);
    __asm__ volatile("movl $0x7fffffff, %%eax\n\taddl $1, %%eax\n\t.byte 0xce" ::: "eax", "cc");
    return 4; /* no trap at all */
}
