#include "options.h"
#include "option_values.h"

#include "../translate/genetic_code.h"
#include "../translate/genetic_codes.h"
#include "option_errors.h"
#include "option_table.h"
#include "usage.h"

#include <getopt.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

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
        default:
            return report_bad_option(c, argv);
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
    // Text records show none of the evidence: unless a filter asks for more,
    // the core is all that is weighed for them.
    settings.evidence_in_full =
        options.format != &TEXT_RECORDS || settings.no_tm_after || settings.min_score != INT32_MIN;
    apply_setting_defaults(settings);
    options.files = argv + optind;
    options.file_count = argc - optind;
    return OPTIONS_RUN;
}
