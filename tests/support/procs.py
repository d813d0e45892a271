"""Child processes with deadlines on the monotonic clock.

subprocess's own timeouts sleep in time.sleep, and under libfaketime with a
fast wall clock and the monotonic clock left alone (how the tests are hunted
for flakes) that sleep fails with EINVAL, while select, poll and epoll come
back early, their timeouts divided by the speed. So every wait here is a
poll of the pipes and of a pidfd of the child, taken in slices and measured
against time.monotonic(): early wake-ups only cost another turn.

run() is subprocess.run with a timeout that must be given; communicate(),
wait() and pause() stand in for Popen.communicate, Popen.wait and time.sleep.
On a timeout the child's process group is killed (run() starts every child in
a group of its own, so whatever it started goes too) and TimedOut names the
command.
"""

import io
import locale
import os
import select
import signal
import subprocess
import time

# A slice of waiting where no pidfd tells of the child's end.
_POLL = 0.01
# After SIGKILL a child is gone at once unless stuck in the kernel.
_REAP = 10.0


class TimedOut(subprocess.TimeoutExpired):
    killed = True

    def __str__(self):
        words = self.cmd if isinstance(self.cmd, str) else " ".join(map(str, self.cmd))
        return f"{words!r} did not end within {self.timeout:g} s" + (", and was killed" if self.killed else "")


def pause(seconds):
    """time.sleep that keeps working under a fast wall clock."""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return
        select.select([], [], [], left)


def _pidfd(proc):
    try:
        return os.pidfd_open(proc.pid)
    except (AttributeError, OSError):
        return None


def _leads_group(proc):
    """Asked while the child is not yet reaped, so its pid is still its own."""
    try:
        return proc.returncode is None and os.getpgid(proc.pid) == proc.pid
    except OSError:
        return False


def _kill(proc, group):
    """SIGKILL to the child's group (what it started, even after it ended) or
    to the child alone."""
    try:
        if group:
            os.killpg(proc.pid, signal.SIGKILL)
        elif proc.returncode is None:
            proc.kill()
    except (ProcessLookupError, PermissionError):
        pass


def _decode(data, encoding, errors):
    # As subprocess does in text mode: universal newlines.
    return io.TextIOWrapper(io.BytesIO(data), encoding=encoding, errors=errors).read()


def communicate(proc, timeout, input=None):
    """Popen.communicate(input, timeout) for a Popen made in binary mode:
    feeds input, reads stdout and stderr whole, waits for the end, all
    within timeout seconds. Returns (returncode, stdout bytes or None,
    stderr bytes or None). On a timeout kills the group and raises TimedOut."""
    deadline = time.monotonic() + timeout
    readers = {}
    for name, f in (("stdout", proc.stdout), ("stderr", proc.stderr)):
        if f is not None:
            os.set_blocking(f.fileno(), False)
            readers[f.fileno()] = (name, [])
    chunks = {name: parts for name, parts in readers.values()}
    writer, pending = None, memoryview(input or b"")
    if proc.stdin is not None:
        if pending:
            writer = proc.stdin.fileno()
            os.set_blocking(writer, False)
        else:
            proc.stdin.close()
    group = _leads_group(proc)
    pidfd = _pidfd(proc)
    try:
        while True:
            if not readers and writer is None and proc.poll() is not None:
                break
            left = deadline - time.monotonic()
            if left <= 0:
                _kill(proc, group)
                _reap(proc)
                raise TimedOut(proc.args, timeout,
                               output=b"".join(chunks.get("stdout", [])) if "stdout" in chunks else None,
                               stderr=b"".join(chunks.get("stderr", [])) if "stderr" in chunks else None)
            # poll, not select: no limit on descriptor numbers.
            poller = select.poll()
            for fd in readers:
                poller.register(fd, select.POLLIN)
            if writer is not None:
                poller.register(writer, select.POLLOUT)
            if proc.returncode is None and pidfd is not None:
                poller.register(pidfd, select.POLLIN)
            elif proc.returncode is None:
                left = min(left, _POLL)  # no pidfd: look at the child every slice
            ready = dict(poller.poll(max(1, int(left * 1000 + 0.999))))
            if pidfd in ready:
                proc.poll()
            writable = writer in ready
            for fd in [fd for fd in ready if fd in readers]:
                try:
                    data = os.read(fd, 1 << 16)
                except BlockingIOError:
                    continue
                if data:
                    readers[fd][1].append(data)
                else:
                    del readers[fd]
            if writable:
                try:
                    pending = pending[os.write(writer, pending):]
                except BrokenPipeError:
                    pending = pending[:0]
                except BlockingIOError:
                    pass
                if not pending:
                    proc.stdin.close()
                    writer = None
    finally:
        if pidfd is not None:
            os.close(pidfd)
        for f in (proc.stdout, proc.stderr, proc.stdin):
            if f is not None and not f.closed:
                f.close()
    out = b"".join(chunks["stdout"]) if "stdout" in chunks else None
    err = b"".join(chunks["stderr"]) if "stderr" in chunks else None
    return proc.returncode, out, err


def _reap(proc):
    deadline = time.monotonic() + _REAP
    while proc.poll() is None:
        if time.monotonic() >= deadline:
            raise RuntimeError(f"{proc.args!r} (pid {proc.pid}) outlived SIGKILL")
        select.select([], [], [], _POLL)


def wait(proc, timeout, kill=True):
    """Popen.wait(timeout) for a child whose pipes, if any, someone else
    reads. On a timeout the child's group is killed unless kill is false
    (then it runs on, as after Popen.wait); TimedOut either way."""
    if proc.returncode is not None:
        return proc.returncode
    deadline = time.monotonic() + timeout
    group = _leads_group(proc)
    pidfd = _pidfd(proc)
    try:
        while proc.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                if kill:
                    _kill(proc, group)
                    _reap(proc)
                late = TimedOut(proc.args, timeout)
                late.killed = kill
                raise late
            if pidfd is not None:
                poller = select.poll()
                poller.register(pidfd, select.POLLIN)
                poller.poll(max(1, int(left * 1000 + 0.999)))
            else:
                select.select([], [], [], min(left, _POLL))
    finally:
        if pidfd is not None:
            os.close(pidfd)
    return proc.returncode


def run(args, *, timeout, input=None, capture_output=False, check=False, text=False,
        encoding=None, errors=None, stdin=None, stdout=None, stderr=None, **popen_kwargs):
    """subprocess.run with the same arguments, the timeout required; the
    child leads a process group of its own (pass process_group=None to keep
    it in ours)."""
    if capture_output:
        stdout = stderr = subprocess.PIPE
    text = text or encoding is not None or errors is not None
    encoding = encoding or (locale.getpreferredencoding(False) if text else None)
    if input is not None:
        stdin = subprocess.PIPE
        if text:
            input = input.encode(encoding, errors or "strict")
    popen_kwargs.setdefault("process_group", 0)
    if popen_kwargs["process_group"] is None:
        del popen_kwargs["process_group"]
    proc = subprocess.Popen(args, stdin=stdin, stdout=stdout, stderr=stderr, **popen_kwargs)
    group = _leads_group(proc)
    try:
        code, out, err = communicate(proc, timeout, input)
    except TimedOut as late:
        if text:
            late.output = None if late.output is None else _decode(late.output, encoding, errors)
            late.stderr = None if late.stderr is None else _decode(late.stderr, encoding, errors)
        raise
    except BaseException:
        _kill(proc, group)
        _reap(proc)
        raise
    if text:
        out = None if out is None else _decode(out, encoding, errors)
        err = None if err is None else _decode(err, encoding, errors)
    if check and code:
        raise subprocess.CalledProcessError(code, args, out, err)
    return subprocess.CompletedProcess(args, code, out, err)
