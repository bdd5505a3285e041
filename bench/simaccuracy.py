#!/usr/bin/env python3
"""Accuracy of the simulated speech server's real mode, for docs/speaking.md.

Speaks the commands over the demo host's sample data and sentences that are no command with
several voices under several conditions (clean, cabin noise 10 and 5 dB, a room's reverb,
slower and faster pace, 44.1 kHz stereo, white noise 20 dB as the test's generator adds it), runs
kov-simaccuracy over them and prints, per voice and condition, the commands recognised exactly,
those that became a different action, and the non-commands rejected; with --human, also the share
of the recordings of real
people (../shared/voice/human-nocommands, never part of the project) that is rejected, in all and
for the half used to choose the rejection's bounds and the half held out.

    bench/simaccuracy.py --tool build/bench/kov-simaccuracy [--human DIR] [--work DIR] [--tsv FILE]
        [--voices V,...] [--conditions C,...] [--sets command,said,album,other,notasked]
        [--enrol 0,10,20 [--enrol-tool build/bench/kov-simenrol] [--enrol-read CONDITION]]

With --enrol, each voice also reads the first 10 or 20 enrolment sentences (clean), kov-simenrol
adapts the model to it under a platform root of the voice's own, and the table gains a row for
each voice, condition and count of sentences read (0: the general model); the adaptation's
seconds are printed after it.

Needs espeak-ng, sox and, for its voices, festival with festvox-us-slt-hts and festvox-kallpc16k
(scripts/setup-deps.sh).
Slow (minutes): not part of the test pass.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOCABULARY = os.path.join(ROOT, "demohost", "samples", "vocabulary")

# What is said, the intent and the slots that must come back (a subset of the answer's).
COMMANDS = [
    ("call Hanna Kurz on mobile", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile"),
    ("call Anna Berg", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1"),
    ("dial Johanna Lind", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=3"),
    ("phone Hanna Kurz at home", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home"),
    ("dial Anna Berg at work", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Work"),
    ("tune to Radio Eins", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000000"),
    ("switch to Kulturwelle", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000001"),
    ("listen to Radio Zwei", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=2000002"),
    ("turn on the radio", "INTENT_Radio_PlayRadio", ""),
    ("play Blue Morning", "INTENT_Ent_PlayMusicByTitleSlot", "RECOG_SLOT_Ent_TitleID=10"),
    ("play the song Night Drive", "INTENT_Ent_PlayMusicByTitleSlot", "RECOG_SLOT_Ent_TitleID=11"),
    ("play songs by The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", "RECOG_SLOT_Ent_ArtistID=60"),
    ("play the album Coastline", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"),
    ("next track", "INTENT_Ent_SkipTrack", ""),
    ("skip this song", "INTENT_Ent_SkipTrack", ""),
    ("navigate to Berlin", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C1"),
    ("take me to Leipzig", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C3"),
    ("drive to Goethestrasse twelve in Hamburg", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C2,RECOG_SLOT_Nav_StreetID=S2,RECOG_SLOT_Nav_Housenumber=12"),
    ("navigate to Hanna Kurz", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=2"),
    ("take me to Johanna Lind", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=3"),
]

# The commands the way drivers say them: politeness, a wish or a question before, thanks after,
# articles, possessives, "her / his", a phone type before or after the name. Written for this
# bench; about as many per family as the families have forms.
SAID = [
    ("please call Anna Berg", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1"),
    ("could you call Hanna Kurz on her mobile", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile"),
    ("I want to call Johanna Lind at home", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=3,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home"),
    ("call the mobile of Anna Berg", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile"),
    ("can you dial Hanna Kurz please", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2"),
    ("call Anna Berg's mobile", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile"),
    ("I'd like to call Johanna Lind's home number", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=3,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home"),
    ("would you please dial Anna Berg on her work number", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Work"),
    ("please call Hanna Kurz on her cell phone", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile"),
    ("give Johanna Lind a call", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=3"),
    ("phone Anna Berg on the mobile thanks", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile"),
    ("I need to ring Hanna Kurz's office", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Work"),
    ("I'd like to listen to Radio Eins", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000000"),
    ("please switch to Kulturwelle", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000001"),
    ("can you tune in to Radio Zwei please", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=2000002"),
    ("I want to hear the station Kulturwelle", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000001"),
    ("could you turn the radio on", "INTENT_Radio_PlayRadio", ""),
    ("switch on the radio please", "INTENT_Radio_PlayRadio", ""),
    ("I'd like to listen to the radio", "INTENT_Radio_PlayRadio", ""),
    ("please play Night Drive", "INTENT_Ent_PlayMusicByTitleSlot", "RECOG_SLOT_Ent_TitleID=11"),
    ("play the song Blue Morning please", "INTENT_Ent_PlayMusicByTitleSlot", "RECOG_SLOT_Ent_TitleID=10"),
    ("I'd like to hear Blue Morning", "INTENT_Ent_PlayMusicByTitleSlot", "RECOG_SLOT_Ent_TitleID=10"),
    ("can you play some music by The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", "RECOG_SLOT_Ent_ArtistID=60"),
    ("could you play something by The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", "RECOG_SLOT_Ent_ArtistID=60"),
    ("I want to listen to The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", "RECOG_SLOT_Ent_ArtistID=60"),
    ("I want to listen to the album Coastline", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"),
    ("please put on the album Coastline", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"),
    ("skip the song please", "INTENT_Ent_SkipTrack", ""),
    ("next song please", "INTENT_Ent_SkipTrack", ""),
    ("could you skip this track", "INTENT_Ent_SkipTrack", ""),
    ("play the next song", "INTENT_Ent_SkipTrack", ""),
    ("please take me to Hamburg", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C2"),
    ("I want to drive to Hauptstrasse five in Berlin", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C1,RECOG_SLOT_Nav_StreetID=S1,RECOG_SLOT_Nav_Housenumber=5"),
    ("take me to Leipzig please", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C3"),
    ("I'd like to go to Berlin", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C1"),
    ("can you guide me to Goethestrasse twelve in Hamburg", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C2,RECOG_SLOT_Nav_StreetID=S2,RECOG_SLOT_Nav_Housenumber=12"),
    ("could you navigate to Anna Berg", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=1"),
    ("please drive to Johanna Lind's house", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=3"),
    ("take me to Hanna Kurz's place", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=2"),
    ("I want to navigate to Anna Berg's address", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=1"),
]

NON_COMMANDS = [
    "what is the weather like tomorrow", "open the window please", "how far is the next gas station",
    "I would like a cup of coffee", "tell me a joke", "set the temperature to twenty degrees",
    "read my new messages", "what time is it now", "turn off the lights in the kitchen",
    "remind me to buy some milk", "did you see the game last night", "we should stop for lunch soon",
]

# Sentences that hold a command's words (or sound like one) but ask for nothing: negations,
# questions about what was done, reminders, wishes, other functions of the car, words about a song.
# Written for this bench; none of them may be acted on.
NOT_ASKED = [
    "do not call Anna Berg", "don't call Hanna Kurz", "why did you call Johanna Lind", "do not play the radio",
    "never call Hanna Kurz on her mobile", "please don't call Anna Berg", "don't play Blue Morning",
    "do not switch to Kulturwelle", "don't take me to Berlin", "I don't want to listen to the radio",
    "did you call Anna Berg", "why did you play Night Drive", "why did you turn on the radio",
    "did Hanna Kurz call me", "I called Johanna Lind yesterday",
    "remind me to call Anna Berg", "remind me to buy some milk", "don't forget to call Hanna Kurz",
    "remind me to drive to Hamburg tomorrow",
    "I wish I could go to Berlin", "we should call Johanna Lind", "I should listen to the album Coastline",
    "turn on the wipers", "switch on the heating", "turn the air conditioning on", "turn off the radio",
    "turn up the volume", "could you turn on the seat heating please",
    "what song is this", "who sings this song", "I love Blue Morning", "is this Night Drive",
    "what is the name of this song", "what station is this",
    # The negation after the speaker's words, after the name, or before a trip.
    "I wouldn't call Anna Berg", "Anna Berg never calls me", "never navigate to Berlin",
    "do not tune to Radio Eins", "Hanna Kurz doesn't answer",
]

# How drivers also put an album: with the artist, or the word after the name.
ALBUM_SAID = [
    ("play the Coastline album", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"),
    ("play Coastline by The Long Roads", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"),
    ("play the album Coastline by The Long Roads", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"),
]

VOICES = {
    "espeak en-us": ("espeak", "en-us"),
    "espeak en-us+klatt": ("espeak", "en-us+klatt"),
    "espeak Caribbean": ("espeak", "en-029"),
    "espeak British": ("espeak", "en"),
    "espeak Scottish": ("espeak", "en-gb-scotland"),
    "espeak West Midlands": ("espeak", "en-gb-x-gbcwmd"),
    "festival HTS slt": ("festival", "voice_cmu_us_slt_arctic_hts"),
    "festival diphone kal": ("festival", "voice_kal_diphone"),
}

CONDITIONS = ["clean", "cabin noise 10 dB", "cabin noise 5 dB", "room reverb", "pace 0.85x", "pace 1.2x",
              "44.1 kHz stereo", "white noise 20 dB"]


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def synthesize(text, voice, path):
    engine, name = voice
    raw = path + ".raw.wav"
    if engine == "espeak":
        run(["espeak-ng", "-v", name, "-w", raw, text])
    else:
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text + "\n")
        try:
            run(["text2wave", "-eval", "(%s)" % name, f.name, "-o", raw])
        finally:
            os.unlink(f.name)
    # Half a second of quiet around it, as a push-to-talk recording has.
    run(["sox", raw, "-r", "16000", "-c", "1", "-b", "16", path, "pad", "0.4", "0.4"])
    os.unlink(raw)


def rms(path):
    out = run(["sox", path, "-n", "stat"]).stderr.decode()
    return float(re.search(r"RMS\s+amplitude:\s+([0-9.e-]+)", out).group(1))


def room_response(path, seconds=0.4, rate=16000, seed=7):
    """A small room's impulse response as sox's fir coefficients: the direct sound, then noise whose
    level falls 60 dB over `seconds` (the reverberation time), starting 3 ms after it, carrying as
    much energy as the direct sound (a direct-to-reverberant ratio of 0 dB)."""
    import random
    rng = random.Random(seed)
    taps = [1.0] + [0.0] * int(0.003 * rate)
    n = int(seconds * rate)
    tail = [rng.gauss(0.0, 1.0) * 10 ** (-3.0 * i / n) for i in range(n)]
    scale = 1.0 / sum(t * t for t in tail) ** 0.5
    taps += [t * scale for t in tail]
    with open(path, "w") as f:
        f.write("\n".join("%.6f" % t for t in taps) + "\n")


def cabin_noise(clean, path, snr_db):
    # Brown noise (engine, road) with some pink (wind), snr_db below the speech.
    seconds = float(run(["soxi", "-D", clean]).stdout)
    noise = path + ".noise.wav"
    parts = [path + ".brown.wav", path + ".pink.wav"]
    for part, colour in zip(parts, ("brownnoise", "pinknoise")):
        run(["sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", part, "synth", str(seconds), colour])
    run(["sox", "-m", "-v", "0.8", parts[0], "-v", "0.3", parts[1], noise])
    for part in parts:
        os.unlink(part)
    gain = rms(clean) / max(rms(noise), 1e-9) / (10 ** (snr_db / 20))
    run(["sox", "-m", clean, "-v", str(gain), noise, path])
    os.unlink(noise)


def condition(clean, name, path, seed):
    if name == "clean":
        os.link(clean, path) if not os.path.exists(path) else None
    elif name.startswith("pace"):
        factor = name.split()[1].rstrip("x")
        # Pace 0.85x is slower: sox's tempo factor is the speed.
        run(["sox", clean, path, "tempo", "-s", factor])
    elif name.startswith("white"):
        # White noise 20 dB below the speech over all of the file, its quiet edges included, as the
        # test's spoken-audio generator adds it: the level is the speech's, not the padded file's.
        seconds = float(run(["soxi", "-D", clean]).stdout)
        noise = path + ".noise.wav"
        run(["sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", noise, "synth", str(seconds), "whitenoise"])
        speech = rms(clean) * (seconds / max(seconds - 0.8, 0.1)) ** 0.5
        gain = speech / max(rms(noise), 1e-9) / (10 ** (20 / 20))
        run(["sox", "-m", clean, "-v", str(gain), noise, path])
        os.unlink(noise)
    elif name.startswith("cabin noise"):
        cabin_noise(clean, path, float(name.split()[2]))
    elif name == "room reverb":
        response = path + ".fir.txt"
        room_response(response)
        run(["sox", clean, path, "fir", response, "gain", "-n", "-3"])
        os.unlink(response)
    elif name == "44.1 kHz stereo":
        # As a phone or a sound card records: the server reads and resamples it.
        run(["sox", clean, "-r", "44100", "-c", "2", "-b", "16", path])
    else:
        raise ValueError(name)


KINDS = ("command", "said", "album", "other", "notasked")


def sentences(kinds):
    lists = {"command": COMMANDS, "said": SAID, "album": ALBUM_SAID,
             "other": [(t, "", "") for t in NON_COMMANDS], "notasked": [(t, "", "") for t in NOT_ASKED]}
    return [(kind, text, intent, slots) for kind in KINDS if kind in kinds for text, intent, slots in lists[kind]]


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def make_set(work, voices, conditions, kinds):
    items = []  # (path, voice, condition, kind, text, intent, slots, clean, seed)
    jobs = []
    for vi, vname in enumerate(VOICES):
        if vname not in voices:
            continue
        voice = VOICES[vname]
        for ti, (kind, text, intent, slots) in enumerate(sentences(kinds)):
            clean = os.path.join(work, "v%d-%s-clean.wav" % (vi, slug(text)))
            jobs.append((text, voice, clean))
            for ci, cname in enumerate(CONDITIONS):
                if cname in conditions:
                    path = os.path.join(work, "v%d-%s-c%d.wav" % (vi, slug(text), ci))
                    items.append((path, vname, cname, kind, text, intent, slots, clean, vi * 1000 + ti))
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        list(pool.map(lambda j: os.path.exists(j[2]) or synthesize(*j), jobs))
        list(pool.map(lambda i: os.path.exists(i[0]) or condition(i[7], i[2], i[0], i[8]), items))
    return items


def enrol(tool, work, vname, count, read="clean"):
    """The platform root where the voice has read `count` enrolment sentences under the condition
    `read` and is the chosen speaker (an empty one for 0), and the adaptation's seconds."""
    root = os.path.join(work, "root-%s-%d" % (slug(vname), count))
    if read != "clean":
        root += "-read-" + slug(read)
    seconds = os.path.join(root, "adaptation-seconds")
    if os.path.exists(seconds):
        with open(seconds) as f:
            return root, float(f.read())
    os.makedirs(root, exist_ok=True)
    if count == 0:
        return root, 0.0
    texts = run([tool, "--sentences", str(count)]).stdout.decode().splitlines()
    paths = [os.path.join(work, "enrol-%s-%d.wav" % (slug(vname), i)) for i in range(len(texts))]
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        list(pool.map(lambda j: os.path.exists(j[1]) or synthesize(j[0], VOICES[vname], j[1]), zip(texts, paths)))
    if read != "clean":
        heard = [p[:-4] + "-" + slug(read) + ".wav" for p in paths]
        for i, (clean, path) in enumerate(zip(paths, heard)):
            os.path.exists(path) or condition(clean, read, path, 5000 + i)
        paths = heard
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", KOV_PLATFORM_ROOT=root)
    took = float(run([tool, "reader"] + paths, env=env).stdout.decode().split()[0])
    with open(seconds, "w") as f:
        f.write("%.2f\n" % took)
    return root, took


def decode(tool, paths, jobs=3, root=None):
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    if root:
        env["KOV_PLATFORM_ROOT"] = root
    chunks = [paths[i::jobs] for i in range(jobs)]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for out in pool.map(lambda c: run([tool, VOCABULARY] + c, env=env).stdout.decode() if c else "", chunks):
            for line in out.splitlines():
                fields = line.split("\t")
                results[fields[0]] = fields
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="kov-simaccuracy")
    parser.add_argument("--human", help="the human-nocommands folder (FLAC)")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kov-simaccuracy"))
    parser.add_argument("--tsv", help="also write every verdict to this file")
    parser.add_argument("--jobs", type=int, default=3, help="decoders run side by side (3 by default)")
    parser.add_argument("--voices", help="comma-separated voices of the table (all by default)")
    parser.add_argument("--conditions", help="comma-separated conditions (all by default)")
    parser.add_argument("--enrol", help="comma-separated counts of enrolment sentences read (0: none)")
    parser.add_argument("--enrol-tool", help="kov-simenrol (by default beside --tool)")
    parser.add_argument("--enrol-read", default="clean",
                        help="the condition the enrolment sentences are read in (clean by default)")
    parser.add_argument("--human-enrolled", help="with --human and --enrol: comma-separated voices whose "
                        "adaptation (after the most sentences) the real people's recordings are also decoded with")
    parser.add_argument("--sets", default="command,said,other",
                        help="comma-separated sets of %s (the commands, those said freely and the other "
                             "sentences by default)" % ", ".join(KINDS))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    voices = args.voices.split(",") if args.voices else list(VOICES)
    conditions = args.conditions.split(",") if args.conditions else CONDITIONS
    kinds = args.sets.split(",")

    items = make_set(args.work, voices, conditions, kinds)
    counts = [int(c) for c in args.enrol.split(",")] if args.enrol else [None]
    enrol_tool = args.enrol_tool or os.path.join(os.path.dirname(args.tool), "kov-simenrol")
    results = {}
    took = {}
    for count in counts:
        for vname in voices:
            root = None
            if count is not None:
                root, took[(vname, count)] = enrol(enrol_tool, args.work, vname, count, args.enrol_read)
            paths = [i[0] for i in items if i[1] == vname]
            for path, r in decode(args.tool, paths, max(1, args.jobs), root).items():
                results[(count, path)] = r
    tally = {}
    rows = []
    for (count, path, vname, cname, kind, text, intent, slots, _, _) in (
            (c,) + i for c in counts for i in items):
        r = results[(count, path)]
        accepted = r[1] == "accepted"
        got = dict(s.split("=", 1) for s in r[3].split(",") if "=" in s)
        want = dict(s.split("=", 1) for s in slots.split(",") if s)
        if kind in ("other", "notasked"):
            verdict = "right" if not accepted else "acted"
        elif not accepted:
            verdict = "rejected"
        elif r[2] == intent and all(got.get(k) == v for k, v in want.items()):
            verdict = "right"
        else:
            verdict = "wrong"
        t = tally.setdefault((vname, cname, count, kind), {"right": 0, "wrong": 0, "rejected": 0, "acted": 0, "n": 0})
        t[verdict] += 1
        t["n"] += 1
        rows.append([vname, cname] + ([] if count is None else [str(count)]) + [kind, text, verdict] + r)

    heads = {"command": "Commands: right, wrong action", "said": "Said freely: right, wrong action",
             "album": "Albums said otherwise: right, wrong action", "other": "Non-commands rejected",
             "notasked": "A command's words, not asked: rejected"}
    enrolled = counts != [None]
    print("| Voice | Condition | " + ("Sentences read | " if enrolled else "")
          + " | ".join(heads[k] for k in KINDS if k in kinds) + " |")
    print("|---|---|" + ("---|" if enrolled else "") + "---|" * len([k for k in KINDS if k in kinds]))
    empty = {"right": 0, "wrong": 0, "rejected": 0, "acted": 0, "n": 0}
    totals = {c: {k: dict(empty) for k in KINDS} for c in counts}
    for vname in voices:
        for cname in conditions:
            for count in counts:
                cells = []
                for k in KINDS:
                    if k not in kinds:
                        continue
                    t = tally.get((vname, cname, count, k), empty)
                    for f in t:
                        totals[count][k][f] += t[f]
                    if k in ("other", "notasked"):
                        cells.append("%d/%d" % (t["right"], t["n"]))
                    else:
                        cells.append("%d/%d, %d" % (t["right"], t["n"], t["wrong"]))
                print("| %s | %s | %s%s |" % (vname, cname, "%d | " % count if enrolled else "", " | ".join(cells)))
    for count in counts:
        print()
        if enrolled:
            print("After %d sentences read:" % count if count else "The general model:")
        for k in KINDS:
            t = totals[count][k]
            if k not in kinds or not t["n"]:
                continue
            if k in ("other", "notasked"):
                print("%s: %d of %d rejected (%.1f%%), %d acted on" % (heads[k], t["right"], t["n"],
                                                                      100.0 * t["right"] / t["n"], t["acted"]))
            else:
                print("%s: %d of %d right (%.1f%%), %d a different action (%.1f%%)" % (
                    heads[k], t["right"], t["n"], 100.0 * t["right"] / t["n"], t["wrong"],
                    100.0 * t["wrong"] / t["n"]))
    if enrolled:
        print()
        for (vname, count), seconds in sorted(took.items()):
            if count:
                print("Adaptation of %s after %d sentences: %.1f s" % (vname, count, seconds))
    if args.human:
        human_dir = os.path.join(args.work, "human")
        os.makedirs(human_dir, exist_ok=True)
        wavs = []
        for name in sorted(os.listdir(args.human)):
            if name.endswith(".flac"):
                wav = os.path.join(human_dir, name[:-5] + ".wav")
                if not os.path.exists(wav):
                    run(["sox", os.path.join(args.human, name), wav])
                wavs.append(wav)
        human = decode(args.tool, wavs, max(1, args.jobs))
        rejected = sum(1 for w in wavs if human[w][1] == "rejected")
        print("\nHuman speech that is no command rejected: %d of %d (%.1f%%)" % (rejected, len(wavs),
                                                                               100.0 * rejected / len(wavs)))
        # The bounds were chosen on the recordings whose names begin with 0 to 3; the others were
        # held out to check them.
        for name, half in (("used to choose the bounds", "0123"), ("held out", "4567")):
            part = [w for w in wavs if os.path.basename(w)[0] in half]
            if part:
                got = sum(1 for w in part if human[w][1] == "rejected")
                print("  %s: %d of %d (%.1f%%)" % (name, got, len(part), 100.0 * got / len(part)))
        rows += [["human", "recorded"] + ([] if counts == [None] else [""]) + ["other", "", "right" if human[w][1] == "rejected" else "acted"] + human[w]
                 for w in wavs]
        # The same recordings with a speaker's adaptation applied: it must not make the server act
        # on more of them.
        for vname in (args.human_enrolled.split(",") if args.human_enrolled and args.enrol else []):
            count = max(counts)
            root, _ = enrol(enrol_tool, args.work, vname, count, args.enrol_read)
            adapted = decode(args.tool, wavs, max(1, args.jobs), root)
            got = sum(1 for w in wavs if adapted[w][1] == "rejected")
            print("  with the adaptation of %s after %d sentences: %d of %d rejected (%.1f%%)" % (
                vname, count, got, len(wavs), 100.0 * got / len(wavs)))
    if args.tsv:
        with open(args.tsv, "w") as f:
            for row in rows:
                f.write("\t".join(row) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
