"""What the end-to-end tests share: a failure of the case at hand, and
waiting with a deadline for what a real program does in its own time."""

import time


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(predicate, what, timeout=30.0, step=0.05):
    """The first true value of predicate(), polled every `step` seconds;
    Failure once `timeout` seconds have passed without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out: " + what)
        time.sleep(step)
