"""The test session's sound server, for the tests that play speech into the microphone."""
import os
import unittest

# The null sink whose monitor is ALSA's default source; set by scripts/test-session.sh.
SINK = os.environ.get("SORMAVINE_TEST_PULSE_SINK", "")


def needs_sound_server(cls):
    """Outside scripts/test-session.sh the tests are skipped; inside it, a
    session without its sound server fails each of them."""
    if not SINK and not os.environ.get("SORMAVINE_IN_TEST_SESSION"):
        return unittest.skip("needs the PulseAudio server of scripts/test-session.sh")(cls)
    set_up = cls.setUp

    def setUp(self):
        self.assertTrue(SINK, "the test session started no PulseAudio server")
        set_up(self)

    cls.setUp = setUp
    return cls
