#pragma once
// Runs the test program again as a child process (for what only shows at a process's exit) and
// waits for it. Started with posix_spawn rather than QProcess: Qt starts its children with
// vfork, and a child that shares the parent's memory runs ThreadSanitizer's hooks on the
// parent's thread state, which leaves the parent's thread unseen by ThreadSanitizer afterwards
// (every later lock of that thread unseen, so everything it guards shows as a race).
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

struct ChildRun {
    bool started = false;
    bool finished = false; // false: killed when the time ran out
    bool normalExit = false;
    int exitCode = -1;
    QByteArray standardError;
};

// This program with `arguments`, its environment plus `extraEnvironment` ("NAME=value" each, in
// place of an inherited value of that name); waits at most timeoutMs. The child's test main
// removes the throw-away folders it makes, unless the time runs out and it is killed.
inline ChildRun runSelf(const QStringList& arguments, const QStringList& extraEnvironment, int timeoutMs)
{
    ChildRun run;
    std::vector<QByteArray> argStore{QCoreApplication::applicationFilePath().toLocal8Bit()};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStore;
    const auto replaced = [&](const QByteArray& entry) {
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        for (const QString& e : extraEnvironment)
            if (!name.isEmpty() && e.toLocal8Bit().startsWith(name))
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(QByteArray(*e)))
            envStore.emplace_back(*e);
    for (const QString& e : extraEnvironment)
        envStore.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (spawned != 0) {
        close(err[0]);
        return run;
    }
    run.started = true;

    QElapsedTimer clock;
    clock.start();
    bool open = true, reaped = false;
    int status = 0;
    while (open || !reaped) {
        if (open) {
            pollfd p{err[0], POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = read(err[0], buf, sizeof buf);
                if (n > 0)
                    run.standardError.append(buf, n);
                else
                    open = false;
            }
        } else {
            usleep(20000);
        }
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid)
            reaped = true;
        if (clock.elapsed() > timeoutMs) {
            if (!reaped) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            close(err[0]);
            return run;
        }
    }
    run.finished = true;
    close(err[0]);
    run.normalExit = run.finished && WIFEXITED(status);
    run.exitCode = run.normalExit ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace testsupport
