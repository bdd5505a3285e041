#!/usr/bin/env python3
"""How long the demo host keeps a person waiting for a process's first recognition.

Runs `kov-demohost` afresh for each command, so that every recognition is the first of its
process: through a file (from the request, the line "Listening with the rules", to the line
"Result:": the whole audio is there at once) and through the microphone road (a private
PulseAudio daemon with a null sink whose monitor is the default source; the command is played
into it once the host listens, and the wait runs from the end of the command's speech, the end of
the playback less the file's own trailing quiet, to the line "Result:"). Prints each wait and the
medians.

    bench/demohostwait.py <build>/demohost/kov-demohost [--runs 5] [--microphone] [--file] WAV...
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import wave
import array


def trailing_quiet(path):
    """Seconds of quiet (below about -50 dBFS) at the end of a 16-bit WAV file."""
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        rate, channels = w.getframerate(), w.getnchannels()
    samples = array.array('h', frames)
    quiet = 0
    for i in range(len(samples) - 1, -1, -1):
        if abs(samples[i]) > 100:
            break
        quiet += 1
    return quiet / channels / rate


def run_host(command, env, on_listening=None):
    """Runs the host; returns (time of "Listening", time of "Result:", exit code, output)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    listening = result = None
    lines = []
    for line in process.stdout:
        now = time.monotonic()
        lines.append(line)
        if listening is None and line.startswith('Listening with'):
            listening = now
            if on_listening:
                on_listening()
        if result is None and line.startswith('Result:'):
            result = now
    process.wait()
    return listening, result, process.returncode, ''.join(lines)


def through_file(host, wav, prompts):
    listening, result, code, out = run_host(
        [host, '--audio', wav, '--verbose', '--prompts-to', prompts], os.environ.copy())
    if code != 0 or listening is None or result is None:
        sys.exit('the host failed:\n' + out[-2000:])
    return result - listening


class SoundServer:
    def __init__(self, folder):
        self.folder = folder
        socket = os.path.join(folder, 'native')
        self.env = os.environ.copy()
        for name in ('HOME', 'XDG_RUNTIME_DIR', 'PULSE_RUNTIME_PATH', 'PULSE_STATE_PATH'):
            self.env[name] = folder
        self.env['PULSE_SERVER'] = 'unix:' + socket
        self.daemon = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
             '--disable-shm=yes', '-L', 'module-null-sink sink_name=kovsink', '-L',
             'module-native-protocol-unix auth-anonymous=1 socket=' + socket],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(socket):
            if self.daemon.poll() is not None or time.monotonic() > deadline:
                sys.exit('no private PulseAudio daemon')
            time.sleep(0.05)
        subprocess.run(['pactl', 'set-default-source', 'kovsink.monitor'], env=self.env, check=True)

    def stop(self):
        self.daemon.terminate()
        self.daemon.wait()


def through_microphone(host, wav, server):
    ended = {}

    def play():
        # Played from a thread of its own: the host's lines are read meanwhile.
        import threading

        def player():
            time.sleep(0.5)  # the host's capture stream is open by then
            subprocess.run(['paplay', '--device=kovsink', wav], env=server.env, check=True)
            ended['at'] = time.monotonic() - trailing_quiet(wav)

        thread = threading.Thread(target=player)
        thread.start()
        ended['thread'] = thread

    listening, result, code, out = run_host([host, '--listen', '--verbose'], server.env, play)
    if 'thread' in ended:
        ended['thread'].join()
    if code != 0 or result is None or 'at' not in ended:
        sys.exit('the host failed:\n' + out[-2000:])
    return result - ended['at']


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('host')
    parser.add_argument('wavs', nargs='+')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--file', action='store_true')
    parser.add_argument('--microphone', action='store_true')
    args = parser.parse_args()
    roads = [r for r in ('file', 'microphone') if getattr(args, r)] or ['file', 'microphone']
    with tempfile.TemporaryDirectory() as folder:
        server = SoundServer(folder) if 'microphone' in roads else None
        try:
            for road in roads:
                waits = []
                for _ in range(args.runs):
                    for wav in args.wavs:
                        if road == 'file':
                            waits.append(through_file(args.host, wav, os.path.join(folder, 'prompts')))
                        else:
                            waits.append(through_microphone(args.host, wav, server))
                        print(f'{road} {os.path.basename(wav)} {waits[-1]:.3f} s', flush=True)
                print(f'{road}: median {statistics.median(waits):.3f} s, min {min(waits):.3f} s, '
                      f'max {max(waits):.3f} s of {len(waits)}', flush=True)
        finally:
            if server:
                server.stop()


if __name__ == '__main__':
    main()
