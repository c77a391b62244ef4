#include "options.h"
#include "option_values.h"

#include "../translate/genetic_code.h"
#include "../translate/genetic_codes.h"

#include <getopt.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char USAGE[] =
    "Usage: orfweigh [OPTIONS] [FILE...]\n"
    "Finds likely secreted proteins in all six reading frames of DNA: open reading\n"
    "frames whose N-terminus looks like a signal sequence. Given proteins (a gene\n"
    "caller's .faa, a proteome), it weighs each protein the same way.\n"
    "\n"
    "FILE is FASTA or plain sequence, plain or compressed (gzip, bgzip, bzip2, xz,\n"
    "zstd), recognised by its content. Each FASTA record is its own sequence.\n"
    "'orfweigh -' reads a pipe on standard input, as do options without a FILE.\n"
    "Without any argument at all, orfweigh asks its questions on the console.\n"
    "\n"
    "Options:\n"
    "  -t, --table NAME       signal-sequence table: eukaryotic (0), gram-negative (1)\n"
    "                         or gram-positive (2) [eukaryotic]\n"
    "  -w, --min-weight N     write a protein only if its best window weighs at least N;\n"
    "                         0 to 4087, 1196 or 627 by table [1500, 270, 130;\n"
    "                         1000, 270, 130 with --plain]\n"
    "  -s, --max-slides N     window positions tried after the K/R run (0 means 1) [10]\n"
    "  -d, --max-distance N   a K or R must follow the M within N residues\n"
    "                         (0 means 10) [10]\n"
    "  -l, --min-length N     shortest protein, in amino acids with the stop,\n"
    "                         1 to 1000000 [40]\n"
    "  -x, --exclude LETTERS  leave out proteins holding these amino acids,\n"
    "                         e.g. W,P,N or WPN [none]\n"
    "  -g, --code N           NCBI genetic code (translation table) [1]\n"
    "      --starts CODONS    start codons, e.g. ATG,GTG,TTG, or 'code' for those of\n"
    "                         the genetic code [ATG]; a protein begins with M\n"
    "      --first-start      write a protein only when it begins at its region's\n"
    "                         first start codon (not where the region runs off the\n"
    "                         sequence or a gap, and an earlier start may lie beyond)\n"
    "      --core MIN[-MAX]   write a protein only if its signal's hydrophobic core\n"
    "                         is MIN to MAX residues long [8 with the eukaryotic\n"
    "                         table, 11 with the others, no MAX]\n"
    "      --no-tm            leave out proteins with a transmembrane segment after\n"
    "                         the signal peptide, unless it has a lipobox\n"
    "      --min-score S      write a protein only if its score is at least S, e.g.\n"
    "                         57 or -10.5 [none]\n"
    "      --plain            the selection rule alone, as the dialogue applies it:\n"
    "                         no default core and the weights 1000, 270, 130\n"
    "      --strand STRAND    both, forward (frames 1-3) or reverse (4-6) [both]\n"
    "      --input KIND       what the records are: auto, dna or protein [auto: as\n"
    "                         the first record looks]; a record of the other kind\n"
    "                         is an error. Each protein is one region: its first M\n"
    "                         that passes is its hit, at protein positions. -g,\n"
    "                         --starts, --strand, --circular, --linear, --gap and\n"
    "                         --cds mean nothing for proteins and are refused;\n"
    "                         proteins are read on one thread whatever -j says\n"
    "  -o, --output FILE      write the records to FILE [standard output]; a regular\n"
    "                         file is replaced only when the run succeeds\n"
    "  -f, --format FMT       text, tsv or gff3 [text]\n"
    "      --cds FILE         also write each protein's coding sequence, start codon\n"
    "                         to stop codon, as FASTA to FILE, named as in the\n"
    "                         output; replaced only when the run succeeds\n"
    "      --gap N            a run of N or more unknown bases (N, or any letter but\n"
    "                         A, C, G, T, U) is an assembly gap: proteins end at it\n"
    "                         and begin afresh after it; 1 to 100000, 0 reads\n"
    "                         through [10]\n"
    "      --circular         read every record as circular: proteins may run on\n"
    "                         across its end into its start [only records whose\n"
    "                         header says circular=true or [topology=circular]]\n"
    "      --linear           read every record as linear, whatever its header says\n"
    "  -j, --threads N        translate on N threads, 1 to 64 [1]; the output is the\n"
    "                         same for every N; memory stays under 12 + 26 N MiB\n"
    "                         (under 16 MiB on one thread), besides 11 to 22 bytes\n"
    "                         a record for their names\n"
    "  -q, --quiet            no progress display and no closing summary line\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Examples:\n"
    "  orfweigh genome.fa.gz > proteins.txt\n"
    "  zcat genome.fa.gz | orfweigh - > proteins.txt   # '-': standard input\n"
    "  orfweigh -t gram-negative -f gff3 -o proteins.gff3 genome.fa.gz\n"
    "  orfweigh -f gff3 -o hits.gff3 --cds hits_cds.fa genome.fa\n"
    "  orfweigh -f tsv contigs.fa | sort -t$'\\t' -k19,19gr | head   # best scores\n"
    "  orfweigh -t gram-negative -l 120 --first-start --no-tm --min-score 57 g.fa\n"
    "  orfweigh -t gram-negative -f gff3 proteins.faa.gz   # Prodigal's proteins\n"
    "\n"
    "Exit status: 0 done; 1 bad option or unreadable FILE; 3 done, but a stretch of\n"
    "over 1000000 codons without a stop was left out; 4 input or output failed.\n"
    "See orfweigh(1) for the formats.\n";

// Options without a short form.
constexpr int GAP_OPTION = 256;
constexpr int CIRCULAR_OPTION = 257;
constexpr int LINEAR_OPTION = 258;
constexpr int STARTS_OPTION = 259;
constexpr int FIRST_START_OPTION = 260;
constexpr int STRAND_OPTION = 261;
constexpr int CORE_OPTION = 262;
constexpr int NO_TM_OPTION = 263;
constexpr int MIN_SCORE_OPTION = 264;
constexpr int PLAIN_OPTION = 265;
constexpr int CDS_OPTION = 266;
constexpr int INPUT_OPTION = 267;

const option LONG_OPTIONS[] = {
    {"table", required_argument, nullptr, 't'},      {"min-weight", required_argument, nullptr, 'w'},
    {"max-slides", required_argument, nullptr, 's'}, {"max-distance", required_argument, nullptr, 'd'},
    {"min-length", required_argument, nullptr, 'l'}, {"exclude", required_argument, nullptr, 'x'},
    {"code", required_argument, nullptr, 'g'},       {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, 'f'},     {"threads", required_argument, nullptr, 'j'},
    {"starts", required_argument, nullptr, STARTS_OPTION},
    {"first-start", no_argument, nullptr, FIRST_START_OPTION},
    {"strand", required_argument, nullptr, STRAND_OPTION},
    {"core", required_argument, nullptr, CORE_OPTION},   {"no-tm", no_argument, nullptr, NO_TM_OPTION},
    {"min-score", required_argument, nullptr, MIN_SCORE_OPTION},
    {"plain", no_argument, nullptr, PLAIN_OPTION},      {"cds", required_argument, nullptr, CDS_OPTION},
    {"quiet", no_argument, nullptr, 'q'},            {"gap", required_argument, nullptr, GAP_OPTION},
    {"circular", no_argument, nullptr, CIRCULAR_OPTION}, {"linear", no_argument, nullptr, LINEAR_OPTION},
    {"input", required_argument, nullptr, INPUT_OPTION},
    {"help", no_argument, nullptr, 'h'},             {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes a missing value come back as ':' rather than '?'.
const char SHORT_OPTIONS[] = ":t:w:s:d:l:x:g:o:f:j:qhV";

// "an NCBI genetic code: 1-6, 9-16, ..." for the message on a bad --code,
// written into text[0 .. size).
const char* known_genetic_codes(char* text, size_t size)
{
    const int prefix = snprintf(text, size, "an NCBI genetic code: ");
    genetic_code_numbers_text(text + prefix, size - static_cast<size_t>(prefix));
    return text;
}

// Long options without a short form have a value that no short option has;
// messages name them in the long form only.
bool has_short_form(int option) { return option <= 255; }

// The long name of a short option, for messages.
const char* long_name(int short_option)
{
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o)
        if (o->val == short_option) return o->name;
    return "?";
}

// How many long options begin with the `length` characters of `name`.
int long_option_matches(const char* name, size_t length)
{
    int count = 0;
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o)
        if (strncmp(o->name, name, length) == 0) ++count;
    return count;
}

int refuse(int short_option, const char* value, const char* allowed)
{
    if (has_short_form(short_option))
        fprintf(stderr, "orfweigh: invalid value '%s' for -%c/--%s: %s\n", value, short_option,
                long_name(short_option), allowed);
    else
        fprintf(stderr, "orfweigh: invalid value '%s' for --%s: %s\n", value, long_name(short_option),
                allowed);
    fputs("Try 'orfweigh --help'.\n", stderr);
    return STATUS_BAD_ANSWER;
}

// Options that only DNA gives a meaning to: the genetic code and start
// codons, strands, topology, assembly gaps and coding sequences.
constexpr int DNA_ONLY_OPTIONS[] = {'g', STARTS_OPTION, STRAND_OPTION, CIRCULAR_OPTION, LINEAR_OPTION,
                                    GAP_OPTION, CDS_OPTION};

bool is_dna_only(int option)
{
    for (const int dna_only : DNA_ONLY_OPTIONS)
        if (option == dna_only) return true;
    return false;
}

// Notes the arguments of the --threads option just read, to leave them out
// where the command line is recorded: "-j N", "-jN", "--threads N",
// "--threads=N", and in a group of short options ("-qj2", "-qj 2") the
// option and its value, the rest of the group staying ("-q"). getopt may
// move arguments, never the strings, so they are noted by address.
void note_thread_arguments(char** argv, CommandLineOptions& options)
{
    const char* last = argv[optind - 1];
    const bool separate_value = optarg == last;
    const char* option = separate_value ? argv[optind - 2] : last;
    size_t kept = 0; // characters of `option` that stay
    if (strncmp(option, "--", 2) != 0) {
        // In a group the option letter comes last before its value.
        const size_t letter = separate_value ? strlen(option) - 1 : static_cast<size_t>(optarg - option) - 1;
        kept = letter > 1 ? letter : 0;
    }
    options.thread_arguments.push_back({option, kept});
    if (separate_value) options.thread_arguments.push_back({last, 0});
}

} // namespace

int refuse_for_proteins(int option, const char* file)
{
    char name[48];
    if (has_short_form(option))
        snprintf(name, sizeof name, "-%c/--%s", option, long_name(option));
    else
        snprintf(name, sizeof name, "--%s", long_name(option));
    if (file == nullptr)
        fprintf(stderr, "orfweigh: %s means nothing for protein input (--input protein)\n", name);
    else
        fprintf(stderr, "orfweigh: %s: %s means nothing for protein input, and its records are protein\n", file, name);
    fputs("Try 'orfweigh --help'.\n", stderr);
    return STATUS_BAD_ANSWER;
}

RunSettings command_line_settings()
{
    RunSettings settings;
    settings.table_index = DEFAULT_TABLE;
    settings.max_slides = DEFAULT_SLIDES;
    settings.max_distance = DEFAULT_DISTANCE;
    settings.min_length = DEFAULT_MIN_LENGTH;
    settings.gap = DEFAULT_GAP;
    settings.weigh_evidence = true;
    settings.sequence_kind = KIND_AUTO;
    return settings;
}

int parse_options(int argc, char** argv, RunSettings& settings, CommandLineOptions& options)
{
    settings = command_line_settings();
    const char* weight_text = nullptr;
    const char* starts_text = DEFAULT_STARTS;
    bool core_given = false, plain = false;
    int kind = settings.sequence_kind;

    opterr = 0; // messages are our own
    // 0, not 1: glibc then starts afresh, forgetting where a previous call
    // stopped inside a group of short options (-hq), which points into that
    // call's arguments.
    optind = 0;
    int c;
    while ((c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
        uint64_t number = 0;
        if (options.dna_only_option == 0 && is_dna_only(c)) options.dna_only_option = c;
        switch (c) {
        case 't':
            settings.table_index = table_of(optarg);
            if (settings.table_index < 0)
                return refuse(c, optarg, "eukaryotic, gram-negative, gram-positive, or 0, 1, 2");
            break;
        case 'w':
            weight_text = optarg; // checked once the table is known
            break;
        case 's':
            if (!parse_uint32(optarg, settings.max_slides))
                return refuse(c, optarg, "a whole number from 0 to 4294967295");
            break;
        case 'd':
            // 1 would ask for a K or R below index 1, where the M stands:
            // no protein could ever be written.
            if (!parse_uint32(optarg, settings.max_distance) || settings.max_distance == 1)
                return refuse(c, optarg,
                              "a whole number from 2 to 4294967295, or 0 for 10 (with 1 no K or R can "
                              "follow the M)");
            break;
        case 'l':
            if (!parse_number(optarg, LONG_REGION_LIMIT, number) || number == 0)
                return refuse(c, optarg, "a whole number from 1 to 1000000");
            settings.min_length = static_cast<uint32_t>(number);
            break;
        case 'x':
            if (!parse_exclusions(optarg, settings))
                return refuse(c, optarg, "letters of the twenty amino acids, e.g. W,P,N or WPN");
            break;
        case 'g':
            if (!parse_number(optarg, 1000, number) || genetic_code_name(static_cast<int>(number)) == nullptr) {
                char codes[160];
                return refuse(c, optarg, known_genetic_codes(codes, sizeof codes));
            }
            options.genetic_code = static_cast<int>(number);
            break;
        case 'o':
            if (*optarg == '\0') return refuse(c, optarg, "a file name");
            options.output_path = optarg;
            break;
        case CDS_OPTION:
            if (*optarg == '\0') return refuse(c, optarg, "a file name");
            options.cds_path = optarg;
            break;
        case 'f':
            options.format = format_of(optarg);
            if (options.format == nullptr) return refuse(c, optarg, "text, tsv or gff3");
            break;
        case 'j':
            if (!parse_number(optarg, MAX_THREADS, number) || number == 0)
                return refuse(c, optarg, "a whole number from 1 to 64");
            options.threads = static_cast<int>(number);
            note_thread_arguments(argv, options);
            break;
        case STARTS_OPTION:
            starts_text = optarg; // `code` needs the genetic code
            break;
        case FIRST_START_OPTION:
            settings.first_start_only = true;
            break;
        case STRAND_OPTION:
            settings.strands = strands_of(optarg);
            if (settings.strands == 0) return refuse(c, optarg, "both, forward or reverse");
            break;
        case CORE_OPTION:
            if (!parse_core_range(optarg, settings))
                return refuse(c, optarg, "a length or a range of lengths from 0 to 1000, e.g. 11 or 11-30");
            core_given = true;
            break;
        case NO_TM_OPTION:
            settings.no_tm_after = true;
            break;
        case MIN_SCORE_OPTION:
            if (!parse_score(optarg, settings.min_score))
                return refuse(c, optarg, "a number with at most one decimal, e.g. 40 or -2.5");
            break;
        case PLAIN_OPTION:
            plain = true;
            break;
        case INPUT_OPTION:
            kind = kind_of(optarg);
            if (kind < 0) return refuse(c, optarg, "auto, dna or protein");
            break;
        case 'q':
            options.quiet = true;
            break;
        case GAP_OPTION:
            if (!parse_number(optarg, MAX_GAP, number)) return refuse(c, optarg, "a whole number from 0 to 100000");
            settings.gap = static_cast<uint32_t>(number);
            break;
        case CIRCULAR_OPTION: // the last of --circular and --linear counts
            settings.topology = TOPOLOGY_CIRCULAR;
            break;
        case LINEAR_OPTION:
            settings.topology = TOPOLOGY_LINEAR;
            break;
        case 'h':
            fputs(USAGE, stdout);
            return fflush(stdout) == 0 ? STATUS_NORMAL : STATUS_IO_ERROR;
        case 'V':
            fputs("orfweigh " ORFWEIGH_VERSION "\n", stdout);
            return fflush(stdout) == 0 ? STATUS_NORMAL : STATUS_IO_ERROR;
        default: {
            // optopt holds the option in question, or 0 for an unknown or
            // ambiguous long one. A long option is the last argument read; a
            // short one may sit inside a group such as -qZ or -qw, so it is
            // named by optopt alone.
            const char* argument = argv[optind - 1];
            const int name_length = static_cast<int>(strcspn(argument, "="));
            const bool long_form =
                strncmp(argument, "--", 2) == 0 &&
                (optopt == 0 || strncmp(argument + 2, long_name(optopt), static_cast<size_t>(name_length) - 2) == 0);
            if (!long_form && c == ':')
                fprintf(stderr, "orfweigh: option '-%c' needs a value\n", optopt);
            else if (!long_form)
                fprintf(stderr, "orfweigh: unknown option '-%c'\n", optopt);
            else if (c == ':')
                fprintf(stderr, "orfweigh: option '%s' needs a value\n", argument);
            else if (optopt != 0)
                fprintf(stderr, "orfweigh: option '%.*s' takes no value\n", name_length, argument);
            else if (long_option_matches(argument + 2, static_cast<size_t>(name_length) - 2) > 1)
                fprintf(stderr, "orfweigh: option '%.*s' is ambiguous\n", name_length, argument);
            else
                fprintf(stderr, "orfweigh: unknown option '%.*s'\n", name_length, argument);
            fputs("Try 'orfweigh --help'.\n", stderr);
            return STATUS_BAD_ANSWER;
        }
        }
    }

    settings.sequence_kind = static_cast<uint8_t>(kind);
    if (kind == KIND_PROTEIN && options.dna_only_option != 0) return refuse_for_proteins(options.dna_only_option, nullptr);
    const uint32_t largest = MAX_WEIGHT[settings.table_index];
    settings.min_weight = (plain ? PLAIN_WEIGHT : DEFAULT_WEIGHT)[settings.table_index];
    if (weight_text != nullptr) {
        uint64_t weight;
        if (!parse_number(weight_text, largest, weight)) {
            char allowed[96];
            snprintf(allowed, sizeof allowed, "a whole number from 0 to %u with the %s table", largest,
                     TABLE_NAMES[settings.table_index]);
            return refuse('w', weight_text, allowed);
        }
        settings.min_weight = static_cast<uint32_t>(weight);
    }
    const bool of_the_code = strcmp(starts_text, "code") == 0;
    const char* codons = of_the_code ? genetic_code_starts(options.genetic_code) : starts_text;
    if (!parse_start_codons(codons, options.start_codons))
        return refuse(STARTS_OPTION, starts_text,
                      "codons of A, C, G and T separated by commas, e.g. ATG,GTG,TTG, or code");
    char residues[64];
    genetic_code_residues(options.genetic_code, residues);
    const int stop = first_stop_start(residues, options.start_codons);
    if (stop >= 0) {
        char codon[4] = {};
        put_codon(codon, static_cast<uint8_t>(stop));
        char why[64];
        snprintf(why, sizeof why, "%s is a stop codon in genetic code %d", codon, options.genetic_code);
        return refuse(STARTS_OPTION, starts_text, why);
    }
    if (!start_codons_fit(residues, options.start_codons))
        return refuse(STARTS_OPTION, starts_text,
                      "at most three start codons besides ATG that code the same amino acid");
    // The evidence filter on by default: a hydrophobic core of at least
    // DEFAULT_CORE_MIN residues. --plain leaves it to --core alone.
    if (!core_given && !plain) settings.core_min = DEFAULT_CORE_MIN[settings.table_index];
    apply_setting_defaults(settings);
    options.files = argv + optind;
    options.file_count = argc - optind;
    return OPTIONS_RUN;
}
