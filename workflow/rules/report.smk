# The report: MultiQC custom content from the table, the sum and the skipped files, drawn by
# MultiQC and then checked against MultiQC's own account of what it drew.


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
        script=f"{SCRIPTS}/report_files.py",
        bars=SETTINGS.report_bars,
    resources:
        **SITE_RESOURCES,
    conda:
        "../envs/python.yaml"
    shell:
        "python3 {params.script:q} --composition {input.composition:q} --skipped {input.skipped:q}"
        " --total {input.total:q} --bars {params.bars} --out {output:q} 2> {log:q}"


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
        check=f"{SCRIPTS}/check_report.py",
        outdir=lambda wildcards, output: os.path.dirname(output.html),
    resources:
        **SITE_RESOURCES,
    conda:
        "../envs/multiqc.yaml"
    shell:
        "multiqc --quiet --template simple --config {params.config:q} --force --data-dir --data-format json"
        " --outdir {params.outdir:q} --filename multiqc_report.html {input:q} 2> {log:q}"
        " && python3 {params.check:q} --data {output.data:q}/multiqc_data.json --content {input:q} 2>> {log:q}"
