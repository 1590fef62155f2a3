/*
 * zemba_bench.cpp --
 *
 *	The benchmark suite of the extension on this host's runtime. It loads
 *	the server package, the extension and the bare commands (zembabare,
 *	BareCommands.cpp) into one interpreter, declares the server of
 *	bench.tcl, runs Google Benchmark's timings of each operation and of the
 *	bare command that makes the same platform call, and then prints each
 *	figure with its target and measured value:
 *	- get, set and call against the bare command: ratio of the per-call
 *	  costs, measured in interleaved rounds in the same run (the median of
 *	  the rounds), the loop's own cost taken off both;
 *	- the platform calls of an operation, counted exactly by the runtime
 *	  (zsrv::calls): a wrap of an interface seen before, beyond the calls of
 *	  a bare create, and the constant sub-commands on a new wrapper;
 *	- the extension's memory per live object (the heap that socreate takes
 *	  beyond what a bare create takes);
 *	- socreate, get and sodestroy per operation with 10^3, 10^4 and 10^5
 *	  live objects.
 *
 *	    zemba_bench [GOOGLE-BENCHMARK-OPTIONS]
 */

#include <benchmark/benchmark.h>
#include <tcl.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

Tcl_Interp *g_Interp = nullptr;

/* Evaluates a script; ends the run with its message when it fails. */
std::string
Eval(const std::string &script)
{
    if (Tcl_EvalEx(g_Interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
	fprintf(stderr, "bench: %s\n    in: %s\n",
		Tcl_GetStringResult(g_Interp), script.c_str());
	exit(1);
    }
    return Tcl_GetStringResult(g_Interp);
}

/* One timed loop: PROC CMD N, ready to evaluate without parsing. */
class CLoop {
public:
    CLoop(const char *proc, const std::string &cmd) {
	m_pWords[0] = Tcl_NewStringObj(proc, -1);
	m_pWords[1] = Tcl_NewStringObj(cmd.c_str(), -1);
	m_pWords[2] = Tcl_NewIntObj(0);
	for (Tcl_Obj *w : m_pWords) {
	    Tcl_IncrRefCount(w);
	}
    }
    ~CLoop() {
	for (Tcl_Obj *w : m_pWords) {
	    Tcl_DecrRefCount(w);
	}
    }
    CLoop(const CLoop &) = delete;
    CLoop &operator=(const CLoop &) = delete;

    /* Runs the body n times; the seconds it took. */
    double Run(int n) {
	Tcl_SetIntObj(m_pWords[2], n);
	auto start = std::chrono::steady_clock::now();
	if (Tcl_EvalObjv(g_Interp, 3, m_pWords, TCL_EVAL_GLOBAL) != TCL_OK) {
	    fprintf(stderr, "bench: %s\n", Tcl_GetStringResult(g_Interp));
	    exit(1);
	}
	std::chrono::duration<double> took =
		std::chrono::steady_clock::now() - start;
	return took.count();
    }

private:
    Tcl_Obj *m_pWords[3];	/* proc, command, count */
};

double
Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* One printed figure. */
struct CFigure {
    std::string m_Name;		/* what is measured */
    std::string m_Target;	/* the target, as text */
    std::string m_Measured;	/* the measured value, as text */
    bool m_Met;			/* whether the target is met */
};

std::vector<CFigure> g_Figures;

void
AddFigure(const std::string &name, const std::string &target,
	const std::string &measured, bool met)
{
    g_Figures.push_back(CFigure{name, target, measured, met});
}

std::string
Format(const char *format, double value)
{
    char text[64];
    snprintf(text, sizeof(text), format, value);
    return text;
}

/* The ids the set-up made: an extension object and the bare commands. */
std::string g_Object;		/* script object of Bench.Object */
std::string g_BareObject;	/* bare::create's object */

/*
 * Ratio --
 *	The interleaved comparison of one operation with its bare command:
 *	rounds of ext, bare and empty loops (their order turning each round),
 *	each per-call cost less the empty loop's, the ratio per round; the
 *	medians.
 */

void
Ratio(const char *name, const char *proc, const std::string &bareCmd)
{
    const int rounds = 15;
    const int n = 20000;
    CLoop ext(proc, g_Object);
    CLoop bare(proc, bareCmd);
    CLoop empty("::bench::empty", "");
    ext.Run(n / 10);			/* warm up */
    bare.Run(n / 10);
    std::vector<double> ratios, extCosts, bareCosts;
    for (int r = 0; r < rounds; r++) {
	double e, b, z;
	if (r % 2 == 0) {
	    e = ext.Run(n); b = bare.Run(n); z = empty.Run(n);
	} else {
	    z = empty.Run(n); b = bare.Run(n); e = ext.Run(n);
	}
	double extCost = (e - z) / n * 1e9;
	double bareCost = (b - z) / n * 1e9;
	extCosts.push_back(extCost);
	bareCosts.push_back(bareCost);
	ratios.push_back(extCost / bareCost);
    }
    double ratio = Median(ratios);
    AddFigure(std::string(name) + " vs bare (ratio)", "<= 1.30",
	    Format("%.2f", ratio) + " (" + Format("%.0f", Median(extCosts))
	    + " ns vs " + Format("%.0f", Median(bareCosts)) + " ns)",
	    ratio <= 1.30);
}

/*
 * Calls --
 *	The platform calls of one script, counted by the runtime: those that
 *	ask an object something, and all of them.
 */

void
Calls(const std::string &script, std::string *asked, long *askedCount,
	long *all)
{
    Eval("zsrv::calls -reset");
    Eval(script);
    std::string calls = Eval("zsrv::calls -reset");
    *asked = Eval("::bench::asked {" + calls + "}");
    *askedCount = atol(Eval("::bench::total [::bench::asked {" + calls
	    + "}]").c_str());
    *all = atol(Eval("::bench::total {" + calls + "}").c_str());
}

void
CallFigures()
{
    std::string asked;
    long count, all;

    /*
     * A wrap of a seen interface: the calls of socreate beyond those of a
     * bare create of the same class.
     */
    Eval("zsrv::calls -reset; set ::bench::o1 [socreate Bench.Object];"
	    " set ::bench::b1 [bare::create Bench.Object]; zsrv::calls -reset");
    std::string socreate = Eval("set ::bench::o2 [socreate Bench.Object];"
	    " zsrv::calls -reset");
    std::string bareCreate = Eval("set ::bench::b2 [bare::create Bench.Object];"
	    " zsrv::calls -reset");
    asked = Eval("::bench::asked [::bench::minus {" + socreate + "} {"
	    + bareCreate + "}]");
    count = atol(Eval("::bench::total {" + asked + "}").c_str());
    all = atol(Eval("::bench::total [::bench::minus {" + socreate + "} {"
	    + bareCreate + "}]").c_str());
    AddFigure("wrap of a seen interface (platform calls)", "<= 4",
	    std::to_string(count) + " (" + std::to_string(all)
	    + " with AddRef/Release) {" + asked + "}", count <= 4);

    Calls("$::bench::o1 get Count", &asked, &count, &all);
    AddFigure("get (platform calls)", "1", std::to_string(count) + " {"
	    + asked + "}", count == 1);

    /* The constant sub-commands, first on one wrapper, then on another
     * of the same interface. */
    Calls("$::bench::o1 constantgrps", &asked, &count, &all);
    AddFigure("constantgrps, first use in the process (platform calls)",
	    "-", std::to_string(count), true);
    Calls("$::bench::o2 constantgrps", &asked, &count, &all);
    AddFigure("constantgrps, new wrapper, library seen (platform calls)",
	    "0", std::to_string(count) + " {" + asked + "}", count == 0);
    Calls("$::bench::o1 constants PaperSize", &asked, &count, &all);
    AddFigure("constants GROUP, first use in the process (platform calls)",
	    "-", std::to_string(count), true);
    Calls("$::bench::o2 constants PaperSize", &asked, &count, &all);
    AddFigure("constants GROUP, new wrapper, group read (platform calls)",
	    "0", std::to_string(count) + " {" + asked + "}", count == 0);
    Calls("$::bench::o2 constant Orientation landscape", &asked, &count,
	    &all);
    AddFigure("constant in another case, first lookup (platform calls)", "-",
	    std::to_string(count), true);
    Calls("$::bench::o2 constant Orientation landscape", &asked, &count,
	    &all);
    AddFigure("constant in another case, again (platform calls)", "0",
	    std::to_string(count) + " {" + asked + "}", count == 0);
    Eval("sodestroy $::bench::o1 $::bench::o2;"
	    " bare::release $::bench::b1; bare::release $::bench::b2");
}

/*
 * MemoryFigure --
 *	The heap that 10^4 socreate calls keep beyond what 10^4 bare creates
 *	keep (the runtime's objects, the script's list of ids), per object.
 */

size_t
HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void
MemoryFigure()
{
    const int n = 10000;
    Eval("::bench::bareCreate Bench.Object 100; ::bench::releaseMade;"
	    " ::bench::create Bench.Object 100; ::bench::destroyMade");
    size_t before = HeapInUse();
    Eval("::bench::bareCreate Bench.Object " + std::to_string(n));
    double bare = (double) (HeapInUse() - before) / n;
    Eval("::bench::releaseMade");
    before = HeapInUse();
    Eval("::bench::create Bench.Object " + std::to_string(n));
    double ext = (double) (HeapInUse() - before) / n;
    Eval("::bench::destroyMade");
    AddFigure("extension memory per live object (bytes)", "<= 1024",
	    Format("%.0f", ext - bare) + " (" + Format("%.0f", ext)
	    + " with the runtime's object)", ext - bare <= 1024);
}

/*
 * ScaleFigures --
 *	socreate, get and sodestroy per operation with 10^3, 10^4 and 10^5
 *	live objects: each level is filled up, then batches of 1000 more
 *	objects are made, read and destroyed, and as many bare objects made,
 *	read and released, each timed per operation (the median of three
 *	batches). A flat cost is one that grows no more than the platform's
 *	own calls do with the same population (the heap and the caches that
 *	10^5 objects fill slow both): the figure is the ratio of the
 *	extension's cost to the bare one's at 10^5 over that ratio at 10^3.
 */

double
TimePerOp(const std::string &script, int count)
{
    auto start = std::chrono::steady_clock::now();
    Eval(script);
    std::chrono::duration<double> d = std::chrono::steady_clock::now()
	    - start;
    return d.count() / count * 1e9;
}

void
ScaleFigures()
{
    const int batch = 1000;
    const char *names[3] = {"socreate", "get", "sodestroy"};
    double first[3] = {0, 0, 0};
    double last[3] = {0, 0, 0};
    Eval("set ::bench::live {}");
    int live = 0;
    for (int level : {1000, 10000, 100000}) {
	Eval("for {set i " + std::to_string(live) + "} {$i < " + std::to_string(
		level) + "} {incr i} {lappend ::bench::live [socreate"
		" Bench.Object]}");
	live = level;
	std::vector<double> ext[3], bare[3];
	std::string n = std::to_string(batch);
	for (int round = 0; round < 3; round++) {
	    ext[0].push_back(TimePerOp("::bench::create Bench.Object " + n,
		    batch));
	    ext[1].push_back(TimePerOp("foreach o $::bench::made"
		    " {$o get Count}", batch));
	    ext[2].push_back(TimePerOp("::bench::destroyMade", batch));
	    bare[0].push_back(TimePerOp("::bench::bareCreate Bench.Object "
		    + n, batch));
	    Eval("set ::bench::getters {}; foreach b $::bench::made {"
		    " bare::getter ::bench::g$b $b " + Eval("bare::dispid "
		    + g_BareObject + " Count") + "; lappend ::bench::getters"
		    " ::bench::g$b}");
	    bare[1].push_back(TimePerOp("foreach g $::bench::getters"
		    " {$g get Count}", batch));
	    Eval("foreach g $::bench::getters {rename $g {}}");
	    bare[2].push_back(TimePerOp("::bench::releaseMade", batch));
	}
	for (int k = 0; k < 3; k++) {
	    double e = Median(ext[k]), b = Median(bare[k]);
	    if (level == 1000) {
		first[k] = e / b;
	    }
	    last[k] = e / b;
	    AddFigure(std::string(names[k]) + " with " + std::to_string(level)
		    + " live objects (ns per operation)", "-",
		    Format("%.0f", e) + " (bare " + Format("%.0f", b) + ")",
		    true);
	}
    }
    for (int k = 0; k < 3; k++) {
	double growth = last[k] / first[k];
	AddFigure(std::string(names[k]) + " vs bare, at 10^5 over at 10^3",
		"<= 1.50", Format("%.2f", growth), growth <= 1.50);
    }
    Eval("sodestroy {*}$::bench::live; set ::bench::live {}");
}

/* Google Benchmark's timings of each operation and its bare command. */

void
TimeScript(benchmark::State &state, const std::string &script)
{
    Tcl_Obj *obj = Tcl_NewStringObj(script.c_str(), -1);
    Tcl_IncrRefCount(obj);
    for (auto _ : state) {
	if (Tcl_EvalObjEx(g_Interp, obj, TCL_EVAL_GLOBAL) != TCL_OK) {
	    state.SkipWithError(Tcl_GetStringResult(g_Interp));
	    break;
	}
    }
    Tcl_DecrRefCount(obj);
}

void
RegisterTimings()
{
    const struct {
	const char *name;
	std::string script;
    } timings[] = {
	{"get_I4/extension", g_Object + " get Count"},
	{"get_I4/bare", "::bench::bareCount get Count"},
	{"get_BSTR/extension", g_Object + " get Name"},
	{"get_BSTR/bare", "::bench::bareName get Name"},
	{"set_I4/extension", g_Object + " set Level 5"},
	{"set_I4/bare", "::bench::bareLevel set Level 5"},
	{"call_2_args/extension", g_Object + " Add 1 2"},
	{"call_2_args/bare", "::bench::bareAdd Add 1 2"},
    };
    for (const auto &t : timings) {
	std::string script = t.script;
	benchmark::RegisterBenchmark(t.name,
		[script](benchmark::State &state) { TimeScript(state, script); });
    }
}

}  // namespace

int
main(int argc, char **argv)
{
    Tcl_FindExecutable(argv[0]);
    g_Interp = Tcl_CreateInterp();
    Eval(std::string("load {") + ZEMBA_BENCH_SERVER + "} Zembaserver");
    Eval(std::string("load {") + ZEMBA_BENCH_EXTENSION + "} Zemba1");
    Eval(std::string("load {") + ZEMBA_BENCH_BARE + "} Zembabare");
    Eval(std::string("source {") + ZEMBA_BENCH_SCRIPT + "}");
    g_Object = Eval("socreate Bench.Object");
    g_BareObject = Eval("bare::create Bench.Object");
    for (const char *member : {"Count", "Name", "Level", "Add"}) {
	std::string dispid = Eval("bare::dispid " + g_BareObject + " "
		+ member);
	const char *maker = std::string(member) == "Level" ? "setter"
		: std::string(member) == "Add" ? "caller" : "getter";
	Eval(std::string("bare::") + maker + " ::bench::bare" + member + " "
		+ g_BareObject + " " + dispid);
    }

    benchmark::Initialize(&argc, argv);
    RegisterTimings();
    benchmark::RunSpecifiedBenchmarks();

    Ratio("get I4", "::bench::getCount", "::bench::bareCount");
    Ratio("get BSTR", "::bench::getName", "::bench::bareName");
    Ratio("set I4", "::bench::setLevel", "::bench::bareLevel");
    Ratio("call, 2 arguments", "::bench::callAdd", "::bench::bareAdd");
    CallFigures();
    MemoryFigure();
    ScaleFigures();

    printf("\nFigures (build type %s)\n", ZEMBA_BENCH_BUILD_TYPE);
    size_t width = 0;
    for (const CFigure &f : g_Figures) {
	width = std::max(width, f.m_Name.size());
    }
    int unmet = 0;
    for (const CFigure &f : g_Figures) {
	printf("  %-*s  target %-8s  measured %s%s\n", (int) width,
		f.m_Name.c_str(), f.m_Target.c_str(), f.m_Measured.c_str(),
		f.m_Met ? "" : "  [NOT MET]");
	unmet += !f.m_Met;
    }
    printf("%d of %zu targets not met\n", unmet, g_Figures.size());
    Eval("sodestroyall; bare::release " + g_BareObject);
    Tcl_DeleteInterp(g_Interp);
    return 0;
}
