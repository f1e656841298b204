# The report: MultiQC custom content from the table, the sum and the skipped files, put into a
# page by MultiQC and then checked against the page and MultiQC's own account of what it drew.


rule report_files:
    input:
        composition=f"{OUT}/composition.tsv",
        skipped=f"{OUT}/skipped.tsv",
        total=f"{OUT}/total.tally",
    output:
        directory(f"{OUT}/report/custom_content"),
    log:
        f"{OUT}/logs/report_files.log",
    benchmark:
        f"{OUT}/benchmarks/report_files.tsv"
    params:
        bars=SETTINGS.report_bars,
    resources:
        **SITE_RESOURCES,
    conda:
        "../envs/multiqc.yaml"
    script:
        "../scripts/report_files.py"


rule report:
    input:
        f"{OUT}/report/custom_content",
    output:
        html=f"{OUT}/report/multiqc_report.html",
        data=directory(f"{OUT}/report/multiqc_report_data"),
    log:
        f"{OUT}/logs/report.log",
    benchmark:
        f"{OUT}/benchmarks/report.tsv"
    params:
        config=os.path.join(workflow.basedir, "multiqc_config.yaml"),
        sections=lambda wildcards, input: os.path.join(input[0], "zendrel_sections.yaml"),
        check=f"{SCRIPTS}/check_report.py",
        outdir=lambda wildcards, output: os.path.dirname(output.html),
    resources:
        **SITE_RESOURCES,
    conda:
        "../envs/multiqc.yaml"
    shell:
        "multiqc --quiet --template simple --config {params.config:q} --config {params.sections:q} --force"
        " --data-dir --data-format json --outdir {params.outdir:q} --filename multiqc_report.html {input:q} 2> {log:q}"
        " && python3 {params.check:q} --data {output.data:q}/multiqc_data.json --report {output.html:q}"
        " --sections {params.sections:q} 2>> {log:q}"
