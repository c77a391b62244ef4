"""Plots for bench/accuracy: one PNG per genome with two panels, the number
of secreted-named proteins found at their annotated start within the best N
of each method, and precision against recall over the same lists."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

# Colours for the orfweigh settings drawn in full; the rest are drawn thin and grey.
HIGHLIGHT = ["tab:blue", "tab:orange", "tab:green", "tab:red"]


def plot_lists(path, title, sizes, curves, secreted, highlighted):
    """curves: {method: [found at start, or None past the list's end, per size]};
    highlighted: the orfweigh settings to draw in colour; every method whose
    name does not start with "orfweigh" is drawn in black."""
    figure, (left, right) = plt.subplots(1, 2, figsize=(13, 5.5))
    colours = iter(HIGHLIGHT)
    for name, found in curves.items():
        points = [(size, count) for size, count in zip(sizes, found) if count is not None]
        if not points:
            continue
        x = [size for size, _ in points]
        y = [count for _, count in points]
        recall = [count / secreted if secreted else 0 for count in y]
        precision = [count / size for size, count in points]
        if not name.startswith("orfweigh"):
            style = dict(color="black", linewidth=2, linestyle="--" if "annotated" in name else "-", label=name)
        elif name in highlighted:
            style = dict(color=next(colours, "tab:purple"), linewidth=1.8, label=name)
        else:
            style = dict(color="grey", linewidth=0.6, alpha=0.5)
        left.plot(x, y, marker=".", **style)
        right.plot(recall, precision, marker=".", **style)
    left.set_xlabel("list size N (best N of each method)")
    left.set_ylabel("secreted-named proteins hit at their annotated start")
    left.set_ylim(bottom=0)
    right.set_xlabel(f"recall (of {secreted} secreted-named proteins)")
    right.set_ylabel("precision (found at start / N)")
    right.set_xlim(left=0)
    right.set_ylim(bottom=0)
    left.legend(fontsize=7, loc="upper left")
    figure.suptitle(title + " (grey: the other orfweigh settings)")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
