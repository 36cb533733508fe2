/* An engine for bench/startup: it serves one small page on 127.0.0.1, prints the address, and
 * exits as soon as its standard input ends. It is ready at once, or $BENCH_ENGINE_DELAY_MS
 * milliseconds after it started (it listens from the start, and prints the address then). The
 * page fetches /loaded on DOMContentLoaded; the engine then appends the CLOCK_MONOTONIC time in
 * nanoseconds to $BENCH_LOADED_FILE, so the bench times exec -> DOMContentLoaded on one clock.
 *   startup-engine [app ...]        as the shell's engine
 *   startup-engine --serve          as a plain server (standard input ignored, no delay) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static const char page[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>startup</title>"
    "<style>body{font:16px sans-serif;margin:40px;background:#f4f5f7}</style></head><body>"
    "<h1>Startup</h1><p>A small page, served at once.</p>"
    "<script>document.addEventListener('DOMContentLoaded',()=>fetch('/loaded'));</script>"
    "</body></html>";

static void note_loaded(void) {
    const char* file = getenv("BENCH_LOADED_FILE");
    if (!file) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE* out = fopen(file, "a");
    if (!out) return;
    fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fclose(out);
}

/* Answers once the request line is in; false while more is needed. */
static int answer(int client, const char* request) {
    if (!strstr(request, "\r\n")) return 0;
    char head[256];
    if (strncmp(request, "GET /loaded", 11) == 0) {
        note_loaded();
        snprintf(head, sizeof head,
                 "HTTP/1.1 204 No Content\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n");
        (void)!write(client, head, strlen(head));
        return 1;
    }
    int length = (int)strlen(page);
    snprintf(head, sizeof head,
             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %d\r\n"
             "Connection: close\r\nCache-Control: no-store\r\n\r\n",
             length);
    (void)!write(client, head, strlen(head));
    (void)!write(client, page, length);
    return 1;
}

/* Clients are polled, not read at once: a browser may open a connection early and send on it
 * later (or never). */
enum { max_clients = 32 };
struct client {
    int fd;
    size_t used;
    char request[2048];
};

int main(int argc, char** argv) {
    int serve_only = argc > 1 && strcmp(argv[1], "--serve") == 0;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        perror("startup-engine");
        return 1;
    }
    socklen_t size = sizeof address;
    getsockname(listener, (struct sockaddr*)&address, &size);
    const char* delay = getenv("BENCH_ENGINE_DELAY_MS");
    if (!serve_only && delay && atoi(delay) > 0) {
        long ms = atol(delay);
        struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0) {}
    }
    printf("http://127.0.0.1:%d/\n", ntohs(address.sin_port));
    fflush(stdout);

    struct client clients[max_clients];
    int count = 0;
    for (;;) {
        struct pollfd watched[2 + max_clients];
        watched[0] = (struct pollfd){listener, POLLIN, 0};
        watched[1] = (struct pollfd){serve_only ? -1 : STDIN_FILENO, POLLIN, 0};
        for (int i = 0; i < count; ++i) watched[2 + i] = (struct pollfd){clients[i].fd, POLLIN, 0};
        if (poll(watched, 2 + count, -1) < 0) continue;
        if (watched[1].revents) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0; /* end of input */
        }
        for (int i = count - 1; i >= 0; --i) {
            if (!watched[2 + i].revents) continue;
            struct client* c = &clients[i];
            ssize_t got = read(c->fd, c->request + c->used, sizeof c->request - 1 - c->used);
            int done = got <= 0;
            if (!done) {
                c->used += (size_t)got;
                c->request[c->used] = 0;
                done = answer(c->fd, c->request) || c->used == sizeof c->request - 1;
            }
            if (done) {
                close(c->fd);
                clients[i] = clients[--count];
            }
        }
        if ((watched[0].revents & POLLIN) && count < max_clients) {
            int fd = accept(listener, NULL, NULL);
            if (fd >= 0) clients[count++] = (struct client){fd, 0, {0}};
        }
    }
}
