/*
 * zemba_bench.cpp --
 *
 *	The benchmark suite of the extension on this host's runtime. It loads
 *	the server package, the extension and the bare commands (zembabare,
 *	BareCommands.cpp) into one interpreter, declares the server of
 *	bench.tcl, runs Google Benchmark's timings of each operation and of the
 *	bare command that makes the same platform call, and then prints each
 *	figure with its target and measured value:
 *	- get, set and call of the object command, and socall plain, with
 *	  -named and with -typedargs, against the bare command: ratio of the
 *	  per-call costs, measured in interleaved rounds in the same run (the
 *	  median of the rounds), the loop's own cost taken off both;
 *	- the platform calls of an operation, counted exactly by the runtime
 *	  (zsrv::calls): a wrap of an interface seen before, beyond the calls of
 *	  a bare create, the constant sub-commands on a new wrapper, a named
 *	  call made before, and a walk's per element;
 *	- walks of 10^4 objects (with -release) and of 10^4 integers, event
 *	  delivery and sotypelib of a large library against bare C loops, a
 *	  bare sink and a bare walk of the same reads;
 *	- the extension's memory per live object (the heap that socreate takes
 *	  beyond what a bare create takes), and what the member cache keeps of
 *	  an interface after its last object;
 *	- socreate, get and sodestroy per operation with 10^3, 10^4 and 10^5
 *	  live objects, and their ratio to the bare operations at 10^5.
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
 * CSide --
 *	One side of a comparison: a loop proc and the word it is given.
 */

struct CSide {
    const char *m_Proc;
    std::string m_Arg;
};

/*
 * Compare --
 *	The interleaved comparison of one operation with its bare command:
 *	rounds of the extension's, the bare and (when one is named) the empty
 *	loop, each run n times, their order turning each round; each cost per
 *	operation (opsPerRun operations a run) less the empty loop's, the
 *	ratio per round; the medians. Answers the ratio.
 */

double
Compare(const std::string &name, double limit, const CSide &extSide,
	const CSide &bareSide, bool empty, int n, double opsPerRun,
	int rounds)
{
    CLoop ext(extSide.m_Proc, extSide.m_Arg);
    CLoop bare(bareSide.m_Proc, bareSide.m_Arg);
    CLoop none("::bench::empty", "");
    int warm = n / 10 > 0 ? n / 10 : 1;
    ext.Run(warm);
    bare.Run(warm);
    std::vector<double> ratios, extCosts, bareCosts;
    for (int r = 0; r < rounds; r++) {
	double e, b, z = 0;
	if (r % 2 == 0) {
	    e = ext.Run(n); b = bare.Run(n); z = empty ? none.Run(n) : 0;
	} else {
	    z = empty ? none.Run(n) : 0; b = bare.Run(n); e = ext.Run(n);
	}
	double scale = 1e9 / (n * opsPerRun);
	double extCost = (e - z) * scale;
	double bareCost = (b - z) * scale;
	extCosts.push_back(extCost);
	bareCosts.push_back(bareCost);
	ratios.push_back(extCost / bareCost);
    }
    double ratio = Median(ratios);
    AddFigure(name + " (ratio)", Format("<= %.2f", limit),
	    Format("%.2f", ratio) + " (" + Format("%.0f", Median(extCosts))
	    + " ns vs " + Format("%.0f", Median(bareCosts)) + " ns)",
	    ratio <= limit);
    return ratio;
}

/* The object command against the bare command bound to the member. */

void
Ratio(const char *name, const char *proc, const std::string &bareCmd)
{
    Compare(std::string(name) + " vs bare", 1.15, {proc, g_Object},
	    {proc, bareCmd}, true, 20000, 1, 15);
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

size_t HeapInUse();

/*
 * CallCommandFigures --
 *	socall plain, with -named and with -typedargs against a bare Invoke
 *	with the same flags and values: a method or get of Mix(3, 4), whose
 *	parameters are VARIANTs, the second named b with -named.
 */

void
CallCommandFigures()
{
    std::string object = g_BareObject;
    std::string mix = Eval("bare::dispid " + object + " Mix");
    std::string flags = "3";	/* DISPATCH_METHOD | DISPATCH_PROPERTYGET */
    Eval("bare::caller ::bench::bareMixCall " + object + " " + mix
	    + " -flags " + flags);
    Eval("bare::caller ::bench::bareNamedCall " + object + " " + mix
	    + " -flags " + flags + " -named 1");
    Eval("bare::caller ::bench::bareTypedCall " + object + " " + mix
	    + " -flags " + flags + " -typed");
    Compare("socall plain vs bare Invoke", 1.30, {"::bench::socallMix",
	    g_Object}, {"::bench::bareMix", "::bench::bareMixCall"}, true,
	    20000, 1, 15);
    Compare("socall -named vs bare Invoke", 1.30, {"::bench::socallNamed",
	    g_Object}, {"::bench::bareMix", "::bench::bareNamedCall"}, true,
	    20000, 1, 15);
    Compare("socall -typedargs vs bare Invoke", 1.30, {
	    "::bench::socallTyped", g_Object}, {"::bench::bareTyped",
	    "::bench::bareTypedCall"}, true, 20000, 1, 15);
    std::string asked;
    long count, all;
    Calls("socall -named {b 4} " + g_Object + " Mix 3", &asked, &count,
	    &all);
    AddFigure("socall -named, again (platform calls)", "1",
	    std::to_string(count) + " {" + asked + "}", count == 1);
}

/*
 * WalkFigures --
 *	Walks of 10^4 elements with an empty body against the bare C loop
 *	with the same body: over objects with -release, no other object of
 *	the elements' interface alive (and the platform calls per element
 *	then), and over integers.
 */

void
WalkFigures()
{
    const int elements = 10000;
    Eval("::bench::makeWalks " + std::to_string(elements));
    std::string objects = Eval("socreate Bench.Objects");
    std::string values = Eval("socreate Bench.Values");
    std::string bareObjects = Eval("bare::create Bench.Objects");
    std::string bareValues = Eval("bare::create Bench.Values");

    std::string asked;
    long count, all;
    Calls("soforeach -release e " + objects + " {}", &asked, &count, &all);
    double perElement = (double) count / elements;
    AddFigure("soforeach -release, no element alive: platform calls per "
	    "element", "<= 3", Format("%.2f", perElement) + " ("
	    + Format("%.2f", (double) all / elements)
	    + " with AddRef/Release)", perElement <= 3);

    Compare("soforeach -release over 10^4 objects vs bare loop", 1.50,
	    {"::bench::walkRelease", objects}, {"::bench::bareWalk",
	    bareObjects}, false, 1, elements, 9);
    Compare("soforeach over 10^4 I4 values vs bare loop", 1.50,
	    {"::bench::walk", values}, {"::bench::bareWalk", bareValues},
	    false, 1, elements, 9);
    Eval("sodestroy " + objects + " " + values + "; bare::release "
	    + bareObjects + "; bare::release " + bareValues);
}

/*
 * EventFigure --
 *	The delivery of events (the update that delivers 2000 queued firings
 *	of Tick) to a binding of sobind against a bare C sink that runs the
 *	same handler, less the delivery with no sink; interleaved rounds.
 */

double
Delivery(const std::string &source, int events)
{
    Eval("::bench::fire " + source + " " + std::to_string(events));
    auto start = std::chrono::steady_clock::now();
    Eval("update");
    std::chrono::duration<double> took = std::chrono::steady_clock::now()
	    - start;
    return took.count();
}

void
EventFigure()
{
    const int events = 2000;
    const int rounds = 9;
    std::string source = Eval("socreate Bench.Source");
    std::string bareId = Eval("expr {0x" + source + "}");
    std::string iid = Eval("set ::bench::eventsIid");
    std::vector<double> ratios, extCosts, bareCosts;
    for (int r = 0; r <= rounds; r++) {
	double none = Delivery(source, events);
	std::string token = Eval("sobind " + source + " ::bench::onEvent");
	double ext = Delivery(source, events);
	Eval("sounbind " + token);
	Eval("bare::sink " + bareId + " {" + iid + "} ::bench::onEvent 1"
		" Tick");
	double bare = Delivery(source, events);
	Eval("bare::unsink");
	if (r == 0) {
	    continue;			/* the warm-up */
	}
	double extCost = (ext - none) / events * 1e9;
	double bareCost = (bare - none) / events * 1e9;
	extCosts.push_back(extCost);
	bareCosts.push_back(bareCost);
	ratios.push_back(extCost / bareCost);
    }
    double ratio = Median(ratios);
    AddFigure("event delivery vs bare C sink (ratio)", "<= 1.30",
	    Format("%.2f", ratio) + " (" + Format("%.0f", Median(extCosts))
	    + " ns vs " + Format("%.0f", Median(bareCosts)) + " ns)",
	    ratio <= 1.30);
    Eval("sodestroy " + source);
}

/*
 * TypeLibFigure --
 *	sotypelib of a library of 2640 members and constants against the
 *	bare walk that makes the same reads and keeps nothing.
 */

void
TypeLibFigure()
{
    std::string big = Eval("socreate Bench.Big");
    std::string bareBig = Eval("bare::create Bench.Big");
    std::string asked;
    long count, all, bareCount, bareAll;
    Calls("sotypelib " + big, &asked, &count, &all);
    Calls("bare::typelib " + bareBig, &asked, &bareCount, &bareAll);
    AddFigure("sotypelib, platform calls vs the bare walk's", "-",
	    std::to_string(count) + " vs " + std::to_string(bareCount),
	    true);
    Compare("sotypelib of 2640 members vs bare walk", 5.0,
	    {"::bench::typelib", big}, {"::bench::bareTypelib", bareBig},
	    false, 1, 1, 9);
    Eval("sodestroy " + big + "; bare::release " + bareBig);
}

/*
 * CacheMemoryFigure --
 *	The heap that the member cache keeps for an interface of 88 members
 *	after its last object is gone, and the bound the cache's limit sets.
 */

void
CacheMemoryFigure()
{
    if (Eval("llength [info commands socache]") != "1") {
	AddFigure("member cache kept beyond the last object (bytes)", "-",
		"none: the members go with the last object", true);
	return;
    }
    Eval("sodestroy [socreate Bench.Item]; socache flush");
    size_t before = HeapInUse();
    Eval("sodestroy [socreate Bench.Item]");
    double kept = (double) HeapInUse() - (double) before;
    long limit = atol(Eval("socache limit").c_str());
    AddFigure("member cache kept beyond the last object, 88 members "
	    "(bytes)", "-", Format("%.0f", kept) + " per interface; at most "
	    + std::to_string(limit) + " interfaces kept", true);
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
    const double limits[3] = {1.50, 1.30, 1.50};
    for (int k = 0; k < 3; k++) {
	AddFigure(std::string(names[k]) + " vs bare at 10^5 live objects"
		" (ratio)", Format("<= %.2f", limits[k]), Format("%.2f",
		last[k]), last[k] <= limits[k]);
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
    CallCommandFigures();
    CallFigures();
    WalkFigures();
    EventFigure();
    TypeLibFigure();
    MemoryFigure();
    CacheMemoryFigure();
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
    Eval("sodestroyall; bare::release " + g_BareObject
	    + "; zsrv::reset");
    Tcl_DeleteInterp(g_Interp);
    return 0;
}
