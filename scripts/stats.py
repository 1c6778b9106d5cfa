"""The statistics of repeated runs: each configuration's median and spread, how well its level is
known, and the verdict of one configuration against another (a baseline's, or an A/B's).

The rule, stated once (README: "Repeats and verdicts"): scores are compared on a log scale,
where a run's noise is a share of its score. A configuration's level is its median; its 95%
interval is median × exp(±t·s/√n), with s the standard deviation of the log scores and t
Student's 97.5% point for n−1 degrees of freedom. Two configurations compare by the ratio of their
medians, with the interval ratio × exp(±t·se), se = √(s₁²/n₁ + s₂²/n₂) and t for Welch's degrees
of freedom (rounded down, which widens the interval). The verdict is "faster" when the whole
interval lies above 1, "slower" when it lies below, "within noise" otherwise, and "not enough
runs" when either side has fewer than two valid runs. Pure Python, so that it runs anywhere.
"""
import math

# Student's t, 97.5% point, for 1..30 degrees of freedom; beyond, the few larger ones below.
T975 = [12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
        2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
        2.060, 2.056, 2.052, 2.048, 2.045, 2.042]
T975_LARGE = [(40, 2.021), (60, 2.000), (120, 1.980)]

# --repeat auto: at least this many runs, at most MAX_RUNS, until the level's interval is
# within ±TARGET of the median.
MIN_RUNS = 3
MAX_RUNS = 10
TARGET = 0.02

FASTER, SLOWER, NOISE, TOO_FEW = "faster", "slower", "within noise", "not enough runs"


def t975(df):
    """Student's 97.5% point for df degrees of freedom (fractional df rounds down)."""
    df = int(math.floor(df))
    if df < 1:
        raise ValueError("at least one degree of freedom")
    if df <= len(T975):
        return T975[df - 1]
    # Between tabled points, the t of the one below: never narrower than the truth.
    t = T975[-1]
    for limit, tabled in T975_LARGE:
        if df >= limit:
            t = tabled
    return t


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        raise ValueError("no values")
    middle = n // 2
    return ordered[middle] if n % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def log_sd(values):
    """The sample standard deviation of the logs (n ≥ 2)."""
    logs = [math.log(v) for v in values]
    mean = sum(logs) / len(logs)
    return math.sqrt(sum((x - mean) ** 2 for x in logs) / (len(logs) - 1))


def summary(scores):
    """n, median, min, max, spread ((max − min) / median) and the median's 95% interval
    (low, high and half, its relative half-width: exp(t·s/√n) − 1; None below two runs) of a
    configuration's valid scores; None when there is none."""
    scores = [float(s) for s in scores]
    if not scores:
        return None
    m = median(scores)
    out = {"n": len(scores), "median": m, "min": min(scores), "max": max(scores),
           "spread": (max(scores) - min(scores)) / m, "low": None, "high": None, "half": None}
    if len(scores) >= 2:
        factor = math.exp(t975(len(scores) - 1) * log_sd(scores) / math.sqrt(len(scores)))
        out.update(low=m / factor, high=m * factor, half=factor - 1)
    return out


def compare(scores, baseline):
    """The ratio of the medians of two sets of valid scores (scores / baseline), its 95%
    interval and the verdict; the ratio and interval are None with fewer than two runs on
    either side, where the verdict is "not enough runs"."""
    scores, baseline = [float(s) for s in scores], [float(s) for s in baseline]
    out = {"n": len(scores), "baseline_n": len(baseline), "ratio": None, "low": None,
           "high": None, "verdict": TOO_FEW}
    if len(scores) < 2 or len(baseline) < 2:
        return out
    ratio = median(scores) / median(baseline)
    va = log_sd(scores) ** 2 / len(scores)
    vb = log_sd(baseline) ** 2 / len(baseline)
    se = math.sqrt(va + vb)
    if se == 0:
        low = high = ratio
    else:
        # Welch–Satterthwaite degrees of freedom.
        df = (va + vb) ** 2 / (va ** 2 / (len(scores) - 1) + vb ** 2 / (len(baseline) - 1))
        factor = math.exp(t975(max(1.0, df)) * se)
        low, high = ratio / factor, ratio * factor
    verdict = FASTER if low > 1 else SLOWER if high < 1 else NOISE
    out.update(ratio=ratio, low=low, high=high, verdict=verdict)
    return out


def known_well(scores, target=TARGET, min_runs=MIN_RUNS):
    """Whether --repeat auto has run a configuration enough: at least min_runs valid runs and
    its median's 95% interval within ±target of it."""
    s = summary(scores)
    return bool(s and s["n"] >= min_runs and s["half"] is not None and s["half"] <= target)


def auto_state(runs, scores, target=TARGET, min_runs=MIN_RUNS, max_runs=MAX_RUNS):
    """Why --repeat auto would stop a configuration after `runs` runs of which `scores` are the
    valid scores, or None when it wants another run: "interval" (known well enough), "cap"
    (max_runs made) or "no valid run" (min_runs made and none valid: its failures are not
    noise)."""
    if runs >= min_runs and known_well(scores, target, min_runs):
        return "interval"
    if runs >= max_runs:
        return "cap"
    if runs >= min_runs and not scores:
        return "no valid run"
    return None


def percent(x):
    return f"{100 * x:.1f}%"


def ratio_text(c):
    """A comparison as the report writes it: "1.043 [1.012–1.075] faster", or the verdict alone
    when there are too few runs."""
    if c["ratio"] is None:
        return f"{TOO_FEW} ({c['n']} and {c['baseline_n']})"
    return f"{c['ratio']:.3f} [{c['low']:.3f}–{c['high']:.3f}] {c['verdict']}"
