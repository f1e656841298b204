# The sum of the tallysets and the composition table, from the joined listing.


rule total:
    input:
        files=f"{OUT}/files.tsv",
    output:
        f"{OUT}/total.tally",
    log:
        f"{OUT}/logs/total.log",
    benchmark:
        f"{OUT}/benchmarks/total.tsv"
    params:
        script=f"{SCRIPTS}/sum_tallysets.py",
    resources:
        **SITE_RESOURCES,
    conda:
        "../envs/python.yaml"
    shell:
        "python3 {params.script:q} --listing {input.files:q} --out {output:q} 2> {log:q}"


rule composition_table:
    input:
        files=f"{OUT}/files.tsv",
    output:
        f"{OUT}/composition.tsv",
    log:
        f"{OUT}/logs/composition_table.log",
    benchmark:
        f"{OUT}/benchmarks/composition_table.tsv"
    params:
        script=f"{SCRIPTS}/composition_table.py",
    resources:
        **SITE_RESOURCES,
    conda:
        "../envs/python.yaml"
    shell:
        "python3 {params.script:q} --listing {input.files:q} --out {output:q} 2> {log:q}"
